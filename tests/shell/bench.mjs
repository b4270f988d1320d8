// Measures the desktop program's figures (start-up is measured by bench/startup, next to its
// floors): the bridge round trip of fetch_rows (100 rows x 12 columns), typing into a cell
// of ten million rows, pasting 10,000 x 10 cells through the system clipboard, select-all and copy
// of 1,000,000 x 8 cells beside the core's own time for that copy and what writing the same text
// to the GTK clipboard costs a minimal program, how the window keeps up while a 1 GB file opens,
// and how soon Escape during that open brings back the document that was open before.
// Prints one line per figure; asserts nothing.
// Usage: npm run bench [-- [--skip-gigabyte] [--only=fetch,typing,paste,copy,open,cancel-open]]
// (VELDRA_BIG_CSV=PATH: the cancelled open reads that file instead of writing a gigabyte first)
import { execFileSync, spawnSync } from 'node:child_process';
import { closeSync, openSync, readFileSync, rmSync, writeSync } from 'node:fs';
import { join } from 'node:path';
import { By, Key } from 'selenium-webdriver';
import { buildDir, programs, startDesktop, waitFor } from './e2e/harness.mjs';
import { writeBigCsv } from './e2e/big_csv.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor(values.length * p)];

async function fetchRoundTrip(desktop) {
  const path = join(desktop.home, 'rows.csv');
  writeBigCsv(path, 5e6);
  const app = await desktop.launch();
  const opened = await app.invoke('open_file_path', { path });
  const times = await app.script(`
    const total = arguments[0], times = [];
    for (let i = 0; i < 300; i++) {
      const start = (i * 7919) % (total - 100);
      const sent = performance.now();
      const reply = await window.fixture.invoke('fetch_rows', { start, count: 100 });
      times.push(performance.now() - sent);
      if (reply.ok.rows.length !== 100 || reply.ok.rows[0].length !== 12) throw new Error('unexpected chunk');
    }
    return times;`, opened.ok.total_rows);
  console.log(`fetch_rows 100 rows x 12 columns from the page, 300 calls: median ${median(times).toFixed(2)} ms, ` +
    `p95 ${percentile(times, 0.95).toFixed(2)} ms`);
  await app.quit();
  rmSync(path);
}

// Starts timing in the page at the next press of `key`; the returned promise gives, for each named
// condition (a cell's text, the focused cell, or text in the status bar; with `idle`, also no busy
// bar), the milliseconds until it first held, checked frame by frame.
const timeFromKey = `
  const [key, conditions] = arguments;
  const idle = () => !document.querySelector('[data-testid="status-bar"] [role="progressbar"]');
  const holds = (c) => (!c.idle || idle()) && (c.cell ? document.querySelector('[data-cell="' + c.cell + '"]')?.firstChild?.textContent === c.text
    : c.focused ? document.activeElement?.getAttribute('data-cell') === c.focused
    : (document.querySelector('[data-testid="status-bar"]')?.textContent ?? '').includes(c.status));
  window.__timings = new Promise((resolve) => {
    const found = { frameGap: 0 };
    const onKeydown = (event) => {
      if (event.key !== key) return;
      window.removeEventListener('keydown', onKeydown, true);
      const start = performance.now();
      let lastFrame = start;
      const check = () => {
        const now = performance.now();
        found.frameGap = Math.max(found.frameGap, now - lastFrame);
        lastFrame = now;
        for (const [name, c] of Object.entries(conditions)) if (found[name] === undefined && holds(c)) found[name] = now - start;
        if (Object.keys(found).length === Object.keys(conditions).length + 1) resolve(found);
        else requestAnimationFrame(check);
      };
      setTimeout(check);
    };
    window.addEventListener('keydown', onKeydown, true);
  });`;

const cellAt = (app, row, col) => app.driver.findElement(By.css(`[data-cell="${row}-${col}"]`));
// `text` is a string the status bar must contain, or a pattern it must match.
const waitForStatus = (app, text, timeout = 120000) => waitFor(
  () => app.script('return document.querySelector(\'[data-testid="status-bar"]\')?.textContent ?? ""')
    .then((t) => (typeof text === 'string' ? t.includes(text) : text.test(t))),
  { what: `"${text}" in the status bar`, timeout });

function writeLines(path, count, line) {
  const file = openSync(path, 'w');
  for (let start = 0; start < count; start += 100000) {
    const lines = [];
    for (let i = start; i < Math.min(count, start + 100000); i++) lines.push(line(i));
    writeSync(file, `${lines.join('\n')}\n`);
  }
  closeSync(file);
}

async function typingInTenMillionRows(desktop) {
  const path = join(desktop.home, 'ten-million.csv');
  writeLines(path, 10_000_001, (i) => (i === 0 ? 'id,group' : `${String(i - 1).padStart(8, '0')},${(i - 1) % 10}`));
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  await waitForStatus(app, '10000000 rows');
  const figures = [];
  for (let run = 0; run < 5; run++) {
    const row = 9_999_980 + run;
    await app.driver.findElement(By.css('button[aria-label="Go to last row"]')).click();
    await cellAt(app, row, 1).click();
    await waitFor(() => app.script('return document.activeElement?.getAttribute("data-cell")').then((c) => c === `${row}-1`),
      { what: 'the clicked cell focused' });
    await app.driver.actions().sendKeys('edited').perform();
    await app.script(timeFromKey, 'Enter', { textShown: { cell: `${row}-1`, text: 'edited' }, nextFocused: { focused: `${row + 1}-1` } });
    await app.driver.actions().sendKeys(Key.ENTER).perform();
    figures.push(await app.script('return window.__timings'));
  }
  const list = (name) => figures.map((f) => f[name].toFixed(1)).join(', ');
  console.log(`type and Enter in a cell of 10,000,000 rows, 5 runs: text shown after ${list('textShown')} ms; ` +
    `next cell focused after ${list('nextFocused')} ms`);
  await app.quit();
  rmSync(path);
}

// Milliseconds a process's main thread has spent on a processor: unlike the gaps between frames,
// this does not grow when other programs keep the processors busy.
const cpuMs = (pid) => Number(readFileSync(`/proc/${pid}/task/${pid}/schedstat`, 'utf8').split(' ')[0]) / 1e6;
const webProcessOf = (app) => Number(execFileSync('pgrep', ['-P', String(app.pid), '-f', 'WebKitWebProcess']).toString().trim());

async function pasteBlock(desktop) {
  const path = join(desktop.home, 'block.csv');
  writeLines(path, 20_001, (i) => Array.from({ length: 10 }, (_, c) => (i === 0 ? `c${c}` : `${i - 1}.${c}`)).join(','));
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  await waitForStatus(app, '20000 rows');
  const web = webProcessOf(app);
  const times = [];
  const gaps = [];
  const cpu = [];
  for (let run = 0; run < 5; run++) {
    // A block that differs from the cells it lands on, put into the system clipboard through the
    // page's own door to the shell.
    const block = Array.from({ length: 10000 }, (_, r) => Array.from({ length: 10 }, (_, c) => `run${run}-${r}-${c}`).join('\t')).join('\n');
    await app.script('return window.webkit.messageHandlers.shell.postMessage({ op: "clipboard_write", text: arguments[0] })', block);
    await cellAt(app, 0, 0).click();
    await app.script(timeFromKey, 'v', { pasted: { status: 'Pasted 10000×10' }, gridUpdated: { cell: '0-9', text: `run${run}-0-9` } });
    const before = [cpuMs(web), cpuMs(app.pid)];
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('v').keyUp(Key.CONTROL).perform();
    const found = await app.script('return window.__timings');
    cpu.push([cpuMs(web) - before[0], cpuMs(app.pid) - before[1]]);
    times.push(Math.max(found.pasted, found.gridUpdated));
    gaps.push(found.frameGap);
    // The next run's message must be a new one.
    await waitFor(() => app.script('return !document.querySelector(\'[data-testid="status-bar"]\')?.textContent.includes("Pasted")'),
      { what: 'the paste message to go', timeout: 10000 });
  }
  console.log(`paste of 10,000 x 10 cells from the system clipboard to grid updated and status shown, 5 runs: ` +
    `median ${median(times).toFixed(0)} ms, all ${times.map((t) => t.toFixed(0)).join(', ')}; longest gap between ` +
    `frames ${gaps.map((t) => t.toFixed(0)).join(', ')} ms; processor time meanwhile of the page's main thread ` +
    `${cpu.map(([page]) => page.toFixed(0)).join(', ')} ms, of the window's main thread ` +
    `${cpu.map(([, window]) => window.toFixed(0)).join(', ')} ms`);
  await app.quit();
  rmSync(path);
}

const millionByEight = (i) => (i === 0 ? 'id,date,category,amount,quantity,customer,email,description'
  : `${i},2024-0${1 + (i % 9)}-1${i % 10},Hardware,${((i * 7.31) % 5000).toFixed(2)},${i % 500},Alpha Beta,` +
    `alpha${i % 997}@example.com,"report, ""quarterly"" review ${i}"`);

// The core alone: veldra-bridge copies the whole table into a clipboard file five times.
function coreCopyTimes(path, clipboardFile) {
  const range = { startRow: 0, endRow: 999999, startCol: 0, endCol: 7 };
  const calls = [{ id: 0, cmd: 'open_file_path', args: { path } },
    ...Array.from({ length: 5 }, (_, i) => ({ id: i + 1, cmd: 'copy_to_clipboard', args: range }))];
  const result = spawnSync(join(buildDir, 'veldra-bridge'), ['--timing', '--clipboard', clipboardFile],
    { input: calls.map((c) => JSON.stringify(c)).join('\n'), stdio: ['pipe', 'ignore', 'pipe'] });
  return result.stderr.toString().split('\n').filter((line) => line.includes('copy_to_clipboard'))
    .map((line) => Number(line.split(' ')[2]));
}

// A minimal GTK program writing the same text to the clipboard, on the same screen.
async function clipboardFloor(desktop, textFile) {
  const runs = [];
  for (let run = 0; run < 5; run++) {
    // The helper still prints its figures when the text did not come back whole.
    const { stdout } = await desktop.exec(programs.helper, ['clipboard-floor', textFile]).catch((error) => error);
    runs.push(JSON.parse(stdout));
  }
  return runs;
}

async function copyMillionByEight(desktop) {
  const path = join(desktop.home, 'million8.csv');
  const textFile = join(desktop.home, 'million8.tsv');
  writeLines(path, 1_000_001, millionByEight);
  const core = coreCopyTimes(path, textFile);
  const floor = await clipboardFloor(desktop, textFile);
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  await waitForStatus(app, '1000000 rows');
  const times = [];
  const gaps = [];
  for (let run = 0; run < 5; run++) {
    await cellAt(app, 0, 0).click();
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('a').keyUp(Key.CONTROL).perform();
    await app.script(timeFromKey, 'c', { copied: { status: 'Copied 1000000×8' } });
    await app.driver.actions().keyDown(Key.CONTROL).sendKeys('c').keyUp(Key.CONTROL).perform();
    const found = await app.script('return window.__timings');
    times.push(found.copied);
    gaps.push(found.frameGap);
    await waitFor(() => app.script('return !document.querySelector(\'[data-testid="status-bar"]\')?.textContent.includes("Copied")'),
      { what: 'the copy message to go', timeout: 10000 });
  }
  const all = (values) => values.map((t) => t.toFixed(0)).join(', ');
  console.log(`core copy of 1,000,000 x 8 cells (${(floor[0].bytes / 1e6).toFixed(0)} MB of text) into the clipboard, ` +
    `5 runs: median ${median(core).toFixed(0)} ms, all ${all(core)}`);
  console.log(`clipboard floor, a minimal GTK program setting the same text, 5 runs: set median ` +
    `${median(floor.map((f) => f.set_ms)).toFixed(0)} ms, set and read back median ` +
    `${median(floor.map((f) => f.set_and_read_ms)).toFixed(0)} ms`);
  console.log(`select-all and copy of 1,000,000 x 8 cells in the window, key to "Copied 1000000×8", 5 runs: ` +
    `median ${median(times).toFixed(0)} ms, all ${all(times)}; longest gap between frames ${all(gaps)} ms`);
  await app.quit();
  rmSync(path);
  rmSync(textFile);
}

async function responsiveWhileOpening(desktop, bytes) {
  const path = join(desktop.home, 'big.csv');
  writeBigCsv(path, bytes);
  const app = await desktop.launch();
  const run = await app.script('return window.fixture.whileRunning("open_file_path", {path: arguments[0]})', path);
  console.log(`opening ${bytes / 1e6} MB: ${run.duration.toFixed(0)} ms (${run.reply.ok ? `${run.reply.ok.total_rows} rows` : run.reply.err}); ` +
    `longest gap between page timer ticks (20 ms timer) ${run.timer.gap.toFixed(0)} ms, between frames ` +
    `${run.frames.gap.toFixed(0)} ms (${run.frames.count} frames); slowest host answer ` +
    `${run.slowestHostAnswer.toFixed(0)} ms of ${run.hostAnswers}`);
  await app.quit();
  rmSync(path);
}

// A small document with an unsaved edit is open; a 1 GB file starts to open the way a dropped file
// does, the user agrees to drop the edit, and presses Escape once the reading shows how far it is. Timed from
// the key to the busy slot gone with the small document's edited cell still drawn.
async function cancelledOpen(desktop, bytes) {
  const big = process.env.VELDRA_BIG_CSV ?? join(desktop.home, 'big.csv');
  if (!process.env.VELDRA_BIG_CSV) writeBigCsv(big, bytes);
  const small = join(desktop.home, 'small.csv');
  writeLines(small, 51, (i) => (i === 0 ? 'a,b,c' : `${i},${i * 2},${i * 3}`));
  const app = await desktop.launch({ program: 'veldra', args: [small] });
  await waitForStatus(app, '50 rows');
  const times = [];
  const gaps = [];
  for (let run = 0; run < 5; run++) {
    const text = `edited${run}`;
    await cellAt(app, 0, 0).click();
    await app.driver.actions().sendKeys(text, Key.ENTER).perform();
    await waitFor(() => app.script('return document.querySelector(\'[data-cell="0-0"]\')?.textContent').then((t) => t?.includes(text)),
      { what: 'the edit shown' });
    await app.script('window.__veldraEvent("open-file", JSON.stringify(arguments[0]))', big);
    // GTK's message box has the keys; its default is Cancel, the next button Discard.
    const { stdout } = await waitFor(() => desktop.exec('xdotool', ['search', '--onlyvisible', '--name', '^Unsaved changes$'])
      .catch(() => null), { what: 'the unsaved changes question' });
    const dialog = stdout.trim().split('\n').pop();
    await desktop.exec('xdotool', ['windowfocus', '--sync', dialog, 'key', 'Tab', 'Return']);
    // Escape once the reading shows its first figure: a fixed wait could outlast the whole open.
    await waitForStatus(app, /Opening.*\d+ %/);
    await app.script(timeFromKey, 'Escape', { back: { cell: '0-0', text, idle: true } });
    await app.driver.actions().sendKeys(Key.ESCAPE).perform();
    const found = await app.script('return window.__timings');
    times.push(found.back);
    gaps.push(found.frameGap);
  }
  const all = (values) => values.map((t) => t.toFixed(0)).join(', ');
  console.log(`Escape at the first progress figure of opening ${(bytes / 1e9).toFixed(0)} GB over a 50-row document with an unsaved edit, ` +
    `to that document shown and the busy slot gone, 5 runs: median ${median(times).toFixed(0)} ms, all ${all(times)}; ` +
    `longest gap between frames ${all(gaps)} ms`);
  await app.quit();
  rmSync(small);
  if (!process.env.VELDRA_BIG_CSV) rmSync(big);
}

// `--only=paste,copy` runs just the measurements named.
const only = process.argv.find((arg) => arg.startsWith('--only='))?.slice('--only='.length).split(',');
const chosen = (name) => !only || only.includes(name);
const desktop = await startDesktop();
try {
  if (chosen('fetch')) await fetchRoundTrip(desktop);
  if (chosen('typing')) await typingInTenMillionRows(desktop);
  if (chosen('paste')) await pasteBlock(desktop);
  if (chosen('copy')) await copyMillionByEight(desktop);
  if (chosen('open') && !process.argv.includes('--skip-gigabyte')) await responsiveWhileOpening(desktop, 1e9);
  if (chosen('cancel-open') && !process.argv.includes('--skip-gigabyte')) await cancelledOpen(desktop, 1e9);
} finally {
  await desktop.stop();
}
