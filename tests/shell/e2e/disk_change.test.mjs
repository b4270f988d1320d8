// Another program changes the open file while the real window is in the background: the window
// says so when it gets the focus back and reloads on the user's word, and a save over the other
// program's change asks first.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { programs, startDesktop, waitFor } from './harness.mjs';

let desktop;
before(async () => (desktop = await startDesktop()));
after(() => desktop.stop());

test('a file changed on disk is said when the window gets the focus back, reloaded, and not saved over unasked', async () => {
  const path = join(desktop.home, 'shared.csv');
  writeFileSync(path, 'id,name\n1,mine\n');
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  const other = spawn(programs.helper, ['drag-source', '1300', '100', '/tmp/x.csv'], { env: desktop.env, stdio: 'ignore' });
  const read = (source, ...args) => app.script(source, ...args);
  const until = (what, condition) => waitFor(condition, { what });
  const message = () => read('return document.querySelector(\'[data-testid="status-bar"] [role="status"]\').textContent.replace(/\\s+/g, " ").trim()');
  const cells = () => read('return [...document.querySelectorAll("td[data-cell]")].map((td) => td.textContent)');
  const focus = (window) => desktop.exec('xdotool', ['windowfocus', '--sync', window]);
  // The program's message box: its other visible window.
  const messageBox = () => until('a message box', async () => {
    const { stdout } = await desktop.exec('xdotool', ['search', '--onlyvisible', '--pid', String(app.pid)]).catch(() => ({ stdout: '' }));
    return stdout.trim().split('\n').find((id) => id && id !== app.window);
  });
  const save = () => app.driver.actions().keyDown(Key.CONTROL).sendKeys('s').keyUp(Key.CONTROL).perform();
  try {
    const otherWindow = await until('the other window', () =>
      desktop.exec('xdotool', ['search', '--onlyvisible', '--name', '^Veldra drag source$']).then((r) => r.stdout.trim(), () => ''));
    await until('the file\'s rows', async () => JSON.stringify(await cells()) === '["1","mine"]');

    // Away and back with the file as it was: nothing to say.
    await focus(otherWindow);
    await focus(app.window);
    await focus(otherWindow);
    writeFileSync(path, 'id,name\n1,theirs\n2,more\n');
    await focus(app.window);
    await until('the changed-on-disk message', async () => (await message()) === 'shared.csv changed on disk Reload');
    await app.driver.actions().click(await app.driver.findElement(By.css('[data-testid="status-bar"] button.reload'))).perform();
    await until('the file\'s new rows', async () => JSON.stringify(await cells()) === '["1","theirs","2","more"]');
    await until('the message to go', async () => (await message()) === '');

    // Changed again behind the window's back, then saved: the core asks, Cancel keeps their file.
    const theirs = 'id,name\n9,other program\n';
    writeFileSync(path, theirs);
    await save();
    const box = await messageBox();
    assert.equal((await desktop.exec('xdotool', ['getwindowname', box])).stdout.trim(), 'File changed on disk');
    await desktop.exec('xdotool', ['windowfocus', '--sync', box, 'key', 'Return']);
    // Back in the window (a window manager gives the focus back; here the test does), the page
    // has looked again.
    await focus(app.window);
    await until('the changed-on-disk message', async () => (await message()) === 'shared.csv changed on disk Reload');
    assert.equal(readFileSync(path, 'utf8'), theirs);

    // Saved again, and this time Overwrite: the document's rows replace theirs, and the message goes.
    await save();
    await desktop.exec('xdotool', ['windowfocus', '--sync', await messageBox(), 'key', 'Tab', 'key', 'Return']);
    await until('the saved file', () => readFileSync(path, 'utf8') === 'id,name\n1,theirs\n2,more\n');
    await until('the message to go', async () => (await message()) === '');

    // A file that went away is said too, with nothing to reload.
    await focus(otherWindow);
    rmSync(path);
    await focus(app.window);
    await until('the moved-or-deleted message', async () => (await message()) === 'shared.csv was moved or deleted');
  } finally {
    other.kill();
    await app.quit();
  }
});
