import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { copyFileSync, mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { artifactsDir, programs, startDesktop, waitFor } from './harness.mjs';

let desktop;
before(async () => (desktop = await startDesktop()));
after(() => desktop.stop());

async function windowProperty(app, name) {
  return (await desktop.exec('xprop', ['-id', app.window, name])).stdout;
}

test('the window is titled Veldra, 1100 x 700 inside, no smaller than 600 x 400, and shows the page', async () => {
  const app = await desktop.launch({ program: 'veldra' });
  try {
    assert.match(await windowProperty(app, '_NET_WM_NAME'), /= "Veldra"$/m);
    assert.match(await windowProperty(app, 'WM_NORMAL_HINTS'), /program specified minimum size: 600 by 400/);
    const geometry = (await desktop.exec('xwininfo', ['-id', app.window])).stdout;
    assert.match(geometry, /Width: 1100/);
    assert.match(geometry, /Height: 700/);
    assert.deepEqual(await app.script('return [window.innerWidth, window.innerHeight]'), [1100, 700]);

    // The real page draws its welcome panel; the screenshot is the suite's picture of the window.
    await waitFor(() => app.script('return Boolean(document.querySelector(\'[aria-label="Welcome"]\')?.offsetHeight)'),
      { what: 'the welcome panel' });
    await app.script('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
    await desktop.exec('import', ['-window', app.window, join(artifactsDir, 'window.png')]);
  } finally {
    await app.quit();
  }
});

test('the page is served from its own origin under the content security policy', async () => {
  const app = await desktop.launch();
  try {
    assert.equal(await app.script('return location.href'), 'veldra://app/index.html');
    assert.equal(await app.script('return window.isSecureContext'), true);
    // script-src 'self' without 'unsafe-eval': the header reached the page.
    assert.equal(await app.script('try { eval("1"); return "ran"; } catch (e) { return e.name; }'), 'EvalError');
    const load = (path) => app.script(
      'return import(arguments[0]).then(() => "loaded", () => "refused")', path);
    assert.equal(await load('/fixture.js'), 'loaded');
    assert.equal(await load('/missing.js'), 'refused');
    assert.equal(await load('/assets/../fixture.js?x'), 'loaded');  // the URL parser resolves ".." first
    assert.equal(await load('/%66ixture.js'), 'refused');
  } finally {
    await app.quit();
  }
});

test('the page cannot navigate away, open windows or get permissions', async () => {
  const app = await desktop.launch();
  try {
    assert.equal(await app.script('return window.open("veldra://app/index.html") === null'), true);
    await app.script('location.href = "https://example.com/"');
    await app.script('location.href = "file:///etc/passwd"');
    // A later round trip proves the same page is still there and working.
    assert.deepEqual(await app.shell('set_zoom', { factor: 1 }), { ok: null });
    assert.equal(await app.script('return location.href'), 'veldra://app/index.html');
    const state = await app.script(
      'return navigator.permissions.query({name: "geolocation"}).then((p) => p.state, (e) => "unsupported")');
    assert.notEqual(state, 'granted');
  } finally {
    await app.quit();
  }
});

test('without a display the program ends at once with an error', () => {
  const env = { ...desktop.env };
  delete env.DISPLAY;
  delete env.WAYLAND_DISPLAY;
  const run = spawnSync(programs.veldra, [], { env, encoding: 'utf8', timeout: 20000 });
  assert.equal(run.status, 1);
  assert.match(run.stderr, /^error while running Veldra: cannot open the display$/m);
});

test('without its web view module the program ends with an error', () => {
  // The program alone, away from the module that lies beside it in the build.
  const folder = mkdtempSync(join(tmpdir(), 'veldra-lonely-'));
  try {
    copyFileSync(programs.veldra, join(folder, 'veldra'));
    const run = spawnSync(join(folder, 'veldra'), [], { env: desktop.env, encoding: 'utf8', timeout: 20000 });
    assert.equal(run.status, 1);
    assert.match(run.stderr, /^error while running Veldra: libveldra-view\.so: cannot open shared object file/m);
  } finally {
    rmSync(folder, { recursive: true, force: true });
  }
});

test('a web view that dies before its page starts ends the program with an error', async () => {
  const setup = await desktop.launch();
  await setup.script('localStorage.setItem("fixture.manualReady", "1")');
  await setup.quit();
  const program = await desktop.startAttached();
  try {
    const app = await program.connect();
    await app.script('localStorage.removeItem("fixture.manualReady")');
    const exited = new Promise((done) => program.child.once('exit', (code) => done(code)));
    let stderr = '';
    program.child.stderr.on('data', (chunk) => (stderr += chunk));
    const webProcess = execFileSync('pgrep', ['-P', String(program.child.pid), '-f', 'WebKitWebProcess']);
    process.kill(Number(webProcess.toString().trim()), 'SIGKILL');
    assert.equal(await exited, 1);
    assert.match(stderr, /^error while running Veldra: /m);
    await app.driver.quit().catch(() => {});
  } finally {
    program.stop();
  }
});

test('the real page opens a file given on the command line and lets a clean window close', async () => {
  const path = join(desktop.home, 'started with.csv');
  writeFileSync(path, 'city,count\nKraków,7\nOslo,3\n');
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  try {
    await waitFor(() => app.script(
      'return [...document.querySelectorAll(\'[role="gridcell"]\')].some((cell) => cell.textContent.includes("Kraków"))'),
    { what: 'the file\'s rows in the grid' });
    // Told at load that a file is coming, the page skips its welcome panel.
    assert.equal(await app.script('return location.hash'), '#open-file');
    await desktop.exec(programs.helper, ['close', app.window]);
    await app.waitForExit();
  } finally {
    await app.quit();
  }
});

// WebKitGTK draws a select's box itself, light unless the page says it is dark; the page's light
// text on it could not be read. Measured on the drawn pixels, in both themes.
test('a select is drawn readable in the dark and the light theme', async () => {
  const path = join(desktop.home, 'themes.csv');
  writeFileSync(path, 'id,qty\n1,2\n');
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  const luminance = (hex) => {
    const [r, g, b] = [0, 2, 4].map((i) => parseInt(hex.slice(i, i + 2), 16) / 255)
      .map((c) => (c <= 0.04045 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4));
    return 0.2126 * r + 0.7152 * g + 0.0722 * b;
  };
  const contrast = (a, b) => {
    const [light, dark] = [luminance(a), luminance(b)].sort((x, y) => y - x);
    return (light + 0.05) / (dark + 0.05);
  };
  // The text colour the page gives the select, and the average colour drawn in the middle of its
  // box, clear of its text at the left and its arrow at the right.
  const selectColours = async () => {
    const select = await app.driver.findElement(By.css('select[aria-label="Choose column"]'));
    const { box, text } = await app.script(`const s = arguments[0]; const r = s.getBoundingClientRect();
      return { box: [r.left, r.top, r.width, r.height].map(Math.round), text: getComputedStyle(s).color }`, select);
    const shot = join(desktop.home, 'select.png');
    await desktop.exec('import', ['-window', app.window, shot]);
    const [left, top, width, height] = box;
    const area = `${Math.round(width / 4)}x8+${left + Math.round(width * 0.4)}+${top + Math.round(height / 2) - 4}`;
    const { stdout } = await desktop.exec('convert', [shot, '-crop', area, '-resize', '1x1!', '-depth', '8', 'txt:-']);
    const drawn = stdout.match(/#([0-9A-F]{6})/i)[1];
    const hex = text.match(/\d+/g).slice(0, 3).map((c) => Number(c).toString(16).padStart(2, '0')).join('');
    return { drawn, hex };
  };
  try {
    await waitFor(() => app.script('return document.querySelector(\'[data-cell="0-0"]\')?.textContent === "1"'),
      { what: 'the file\'s rows' });
    for (const theme of ['dark', 'light']) {
      await waitFor(() => app.script('return document.documentElement.dataset.theme === arguments[0]', theme),
        { what: `the ${theme} theme` });
      await app.driver.actions().click(await app.driver.findElement(By.css('button[aria-label="Column statistics"]'))).perform();
      await waitFor(() => app.script('return Boolean(document.querySelector(\'select[aria-label="Choose column"]\'))'),
        { what: 'the statistics panel' });
      // The pointer rests on the panel's title, where no tooltip comes up over the select.
      await app.driver.actions().move({ origin: await app.driver.findElement(By.css('[role="dialog"] h2')) }).perform();
      await app.script('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
      const { drawn, hex } = await selectColours();
      assert.ok(contrast(drawn, hex) >= 4.5, `${theme}: text #${hex} on a box drawn #${drawn}`);
      await app.driver.actions().sendKeys(Key.ESCAPE).perform();
      await waitFor(() => app.script('return !document.querySelector(\'[role="dialog"]\')'), { what: 'the panel to close' });
      if (theme === 'dark') await app.driver.actions().click(await app.driver.findElement(By.css('button[aria-label="Switch to light mode"]'))).perform();
    }
  } finally {
    await app.script('localStorage.removeItem("veldra-theme")').catch(() => {});
    await app.quit();
  }
});

// Keys from the real keyboard come one after another without waiting for the page; each must act
// where the previous one left the cursor, not on the cell that still had the focus.
test('keys typed fast on the real keyboard go to the cursor\'s cell', async () => {
  const path = join(desktop.home, 'fast.csv');
  writeFileSync(path, 'a,b\n1,2\n3,4\n5,6\n7,8\n');
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  const cells = () => app.script('return [...document.querySelectorAll("td[data-cell]")].map((td) => td.textContent)');
  try {
    const focused = (cell) => app.script('return document.activeElement?.dataset?.cell === arguments[0]', cell);
    await waitFor(() => focused('0-0'), { what: 'the file\'s first cell' });
    await app.driver.actions().click(await app.driver.findElement(By.css('[data-cell="3-0"]'))).perform();
    await waitFor(() => focused('3-0'), { what: 'the clicked cell' });
    await desktop.exec('xdotool', ['windowfocus', '--sync', app.window]);
    await desktop.exec('xdotool', ['key', '--delay', '5', 'ctrl+Home', 'Right', 'x', 'y', 'Return', 'z', 'Return', 'Left', 'w', 'Return']);
    const expected = ['1', 'xy', '3', 'z', 'w', '6', '7', '8'];
    await waitFor(async () => JSON.stringify(await cells()) === JSON.stringify(expected), { what: 'the typed cells' })
      .catch(async () => assert.deepEqual(await cells(), expected));
    await waitFor(() => focused('3-0'), { what: 'the focus after the last Enter' });
  } finally {
    await app.quit();
  }
});
