// Measures the desktop program's figures: start-up to the welcome panel and to the first rows of
// a 100 MB file, the bridge round trip of fetch_rows (100 rows x 12 columns), and how the window
// keeps up while a 1 GB file opens. Prints one line per figure; asserts nothing.
// Usage: npm run bench [-- --skip-gigabyte]
import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { startDesktop, waitFor } from './e2e/harness.mjs';
import { writeBigCsv } from './e2e/big_csv.mjs';

const median = (values) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values, p) => [...values].sort((a, b) => a - b)[Math.floor(values.length * p)];
const pageClock = 'return performance.timeOrigin + performance.now()';

async function startToWelcome(desktop) {
  const times = [];
  for (let run = 0; run < 5; run++) {
    const app = await desktop.launch({ program: 'veldra' });
    await waitFor(() => app.script('return Boolean(document.querySelector(\'[aria-label="Welcome"]\'))'), { what: 'the welcome panel' });
    const paint = await app.script(
      'return performance.timeOrigin + performance.getEntriesByName("first-contentful-paint")[0].startTime');
    times.push(paint - app.processStartTime());
    await app.quit();
  }
  console.log(`start to welcome panel painted (first contentful paint), 5 runs: median ${median(times).toFixed(0)} ms, ` +
    `all ${times.map((t) => t.toFixed(0)).join(', ')}`);
}

async function startToFirstRows(desktop) {
  const path = join(desktop.home, 'hundred.csv');
  writeBigCsv(path, 100e6);
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  const drawn = await waitFor(
    () => app.script(`return document.querySelector('[role="gridcell"]') && (${pageClock.slice(7)})`),
    { what: 'the first rows', timeout: 120000 });
  console.log(`start with a 100 MB file to its first rows drawn: ${(drawn - app.processStartTime()).toFixed(0)} ms ` +
    '(includes the 800 ms start-up delay of open-file)');
  await app.quit();
  rmSync(path);
}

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

const desktop = await startDesktop();
try {
  await startToWelcome(desktop);
  await fetchRoundTrip(desktop);
  await startToFirstRows(desktop);
  if (!process.argv.includes('--skip-gigabyte')) await responsiveWhileOpening(desktop, 1e9);
} finally {
  await desktop.stop();
}
