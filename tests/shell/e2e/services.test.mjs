import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { rmSync, statSync } from 'node:fs';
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

// The window shows the page's background colour before the page has drawn, also at the next
// start. A see-through page shows what the view itself draws.
test('the page\'s background colour is drawn behind it and kept for the next start', async () => {
  const seeThrough = (app) => app.script(
    'document.documentElement.style.background = document.body.style.background = "transparent"');
  const drawnBehind = async (app) => {
    const shot = join(desktop.home, 'background.png');
    await desktop.exec('import', ['-window', app.window, shot]);
    const { stdout } = await desktop.exec('convert', [shot, '-crop', '1x1+1000+600', '-depth', '8', 'txt:-']);
    return stdout.match(/#([0-9A-F]{6})/i)[1].toLowerCase();
  };
  const first = await desktop.launch();
  try {
    assert.ok((await first.shell('remember_background', { color: 'no colour' })).err);
    assert.ok((await first.shell('remember_background', {})).err);
    assert.deepEqual(await first.shell('remember_background', { color: 'rgb(51, 102, 153)' }), { ok: null });
    await seeThrough(first);
    await waitFor(async () => (await drawnBehind(first)) === '336699', { what: 'the colour behind the page' });
  } finally {
    await first.quit();
  }
  const second = await desktop.launch();
  try {
    await seeThrough(second);
    await waitFor(async () => (await drawnBehind(second)) === '336699', { what: 'the kept colour' });
  } finally {
    rmSync(join(desktop.env.XDG_DATA_HOME, 'veldra', 'window-background'), { force: true });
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

// The web view's own close request (a page's window.close(), an automation client closing the
// window) must not skip the page's question about unsaved changes. The driver lets go of a window
// it asked to close, so a second session looks at what became of it.
test('the web view\'s own close requests wait for the page like the close button', async () => {
  const program = await desktop.startAttached();
  try {
    const first = await program.connect();
    await first.script('window.close()');
    await first.waitForEvents('close-requested');
    await first.driver.close();
    await first.driver.quit();
    const second = await program.connect();
    await second.waitForEvents('close-requested', 2);
    assert.equal(program.child.exitCode, null, 'the program still runs');

    await second.script('window.fixture.shell("destroy")').catch(() => {});
    await second.waitForExit();
  } finally {
    program.stop();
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
