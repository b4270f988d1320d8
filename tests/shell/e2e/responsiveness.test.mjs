import assert from 'node:assert/strict';
import { test } from 'node:test';
import { join } from 'node:path';
import { sharedDesktopAndApp } from './harness.mjs';
import { writeBigCsv } from './big_csv.mjs';

const shared = sharedDesktopAndApp();

test('the window keeps repainting and answering while the core opens a big file', async () => {
  const path = join(shared.desktop.home, 'big.csv');
  const rows = writeBigCsv(path, 300e6);
  const run = await shared.app.script('return window.fixture.whileRunning("open_file_path", {path: arguments[0]})', path);
  assert.equal(run.reply.ok?.total_rows, rows, JSON.stringify(run.reply));
  console.log(`# opening 300 MB took ${run.duration.toFixed(0)} ms; longest gaps: timer ` +
    `${run.timer.gap.toFixed(0)} ms, frames ${run.frames.gap.toFixed(0)} ms, host answer ` +
    `${run.slowestHostAnswer.toFixed(0)} ms (${run.hostAnswers} answers)`);
  // A main loop held by the command would stall all three for the whole open; half a second is
  // long enough to tell that apart from 16 ms frames and timer ticks.
  assert.ok(run.duration > 500, 'the open is long enough to tell');
  assert.ok(run.hostAnswers > 10);
  for (const gap of [run.timer.gap, run.frames.gap, run.slowestHostAnswer]) assert.ok(gap < run.duration / 2);
});
