import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { statSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { programs, startDesktop, waitFor } from './harness.mjs';

let desktop;
before(async () => (desktop = await startDesktop()));
after(() => desktop.stop());

const closeWindow = (app) => desktop.exec(programs.helper, ['close', app.window]);

test('clipboard text goes out and comes back unchanged', async () => {
  const app = await desktop.launch();
  try {
    // GTK hands text out with LF line ends, so none of these has a CR.
    for (const text of ['plain', 'a\tb\nc\td\n', 'Kraków 数据 😀 \u2028 "quoted"', '']) {
      assert.deepEqual(await app.shell('clipboard_write', { text }), { ok: null });
      assert.deepEqual(await app.shell('clipboard_read'), { ok: text });
    }
    // A lone surrogate, which UTF-8 cannot hold, arrives as U+FFFD like in the core.
    await app.shell('clipboard_write', { text: 'lone \ud800' });
    assert.deepEqual(await app.shell('clipboard_read'), { ok: 'lone \ufffd' });
    assert.ok((await app.shell('clipboard_write', {})).err);
  } finally {
    await app.quit();
  }
});

test('zoom and localStorage survive a restart, in a folder only the user can read', async () => {
  const first = await desktop.launch();
  try {
    await first.script('localStorage.setItem("veldra.zoom", "1.25"); localStorage.setItem("veldra-theme", "light")');
    assert.deepEqual(await first.shell('set_zoom', { factor: 1.25 }), { ok: null });
    assert.equal(await first.script('return window.innerWidth'), 880);
    for (const factor of [0, -1, 'big', null]) assert.ok((await first.shell('set_zoom', { factor })).err);
  } finally {
    await first.quit();
  }
  assert.equal(statSync(join(desktop.env.XDG_DATA_HOME, 'veldra')).mode & 0o777, 0o700);

  const second = await desktop.launch();
  try {
    assert.equal(await second.script('return localStorage.getItem("veldra-theme")'), 'light');
    // The test page, like the real one, applies the stored zoom at start.
    await waitFor(async () => (await second.script('return window.innerWidth')) === 880, { what: 'the zoom' });
  } finally {
    await second.script('localStorage.clear()');
    await second.quit();
  }
});

test('a close request waits for the page, which destroys the window on its word', async () => {
  const app = await desktop.launch();
  try {
    await closeWindow(app);
    await app.waitForEvents('close-requested');
    // Asked again while the page still holds on: the page hears of it again.
    await closeWindow(app);
    await app.waitForEvents('close-requested', 2);
    assert.equal(app.running(), true);

    // The window goes while the call returns, so the script does not wait for the answer.
    await app.script('window.fixture.shell("destroy")').catch(() => {});
    await app.waitForExit();
  } finally {
    await app.quit();
  }
});

test('a page that never said ready cannot keep the window open', async () => {
  const app = await desktop.launch({ manualReady: true });
  try {
    await closeWindow(app);
    await app.waitForExit();
  } finally {
    await app.quit();
  }
});

test('a crashed page is loaded again while the document stays in the core', async () => {
  const program = await desktop.startAttached();
  try {
    const first = await program.connect();
    const opened = await first.invoke('new_file');
    assert.ok(opened.ok);
    const webProcess = execFileSync('pgrep', ['-P', String(program.child.pid), '-f', 'WebKitWebProcess']);
    process.kill(Number(webProcess.toString().trim()), 'SIGKILL');
    // The crash ends the driver's session; a new one finds the page loaded again.
    await waitFor(() => first.script('return 1').then(() => false, () => true), { what: 'the session to end' });
    await first.driver.quit().catch(() => {});
    const second = await program.connect();
    assert.deepEqual(await second.invoke('fetch_rows', { start: 0, count: 50 }),
      { ok: { start: 0, rows: opened.ok.initial_rows, indices: opened.ok.initial_rows.map((_, i) => i) } });
    await second.driver.quit().catch(() => {});
    assert.equal(program.child.exitCode, null, 'the program still runs');
  } finally {
    program.stop();
  }
});
