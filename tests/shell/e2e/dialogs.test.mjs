import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { sharedDesktopAndApp, waitFor } from './harness.mjs';

const shared = sharedDesktopAndApp();

// Starts a command without waiting for it.
async function start(cmd, args = {}) {
  await shared.app.script(`window.fixture.pending = undefined;
    window.fixture.invoke(arguments[0], arguments[1]).then((r) => (window.fixture.pending = r))`, cmd, args);
}

// Presses the keys that close the dialog until the command answers: the file chooser checks
// typed text asynchronously and ignores Return until it has.
async function answerWith(dialog, ...steps) {
  for (let attempt = 0; attempt < 10; attempt++) {
    await keys(dialog, ...steps).catch(() => {});  // fails once the dialog is gone
    const reply = await waitFor(() => shared.app.script('return window.fixture.pending'), { timeout: 1000 }).catch(() => null);
    if (reply) return reply;
  }
  throw new Error('the dialog did not answer');
}

// The dialog: the program's other visible window.
async function dialogWindow() {
  return waitFor(async () => {
    const { stdout } = await shared.desktop.exec('xdotool', ['search', '--onlyvisible', '--pid', String(shared.app.pid)]).catch(() => ({ stdout: '' }));
    return stdout.trim().split('\n').find((id) => id && id !== shared.app.window);
  }, { what: 'a dialog' });
}

async function keys(window, ...steps) {
  await shared.desktop.exec('xdotool', ['windowfocus', '--sync', window, ...steps]);
}

test('the open dialog answers the chosen file while other commands keep being answered', async () => {
  const path = join(shared.desktop.home, 'chosen.csv');
  writeFileSync(path, 'a,b\n1,2\n');
  await start('open_csv_dialog');
  const dialog = await dialogWindow();
  // The core stays responsive while the dialog is open.
  assert.deepEqual(await shared.app.invoke('fetch_rows', { start: 0, count: 1 }), { err: 'No file loaded' });
  // The location entry appears with the first keys, which may be lost; the text typed after
  // selecting all of it is what counts.
  await keys(dialog, 'key', 'ctrl+l', 'type', path);
  await keys(dialog, 'key', 'ctrl+a', 'type', path);
  const reply = await answerWith(dialog, 'key', 'Return');
  assert.equal(reply.ok?.path, path);
  assert.equal(reply.ok.total_rows, 1);
});

test('cancelling the open dialog answers "cancelled"', async () => {
  await start('open_csv_dialog');
  assert.deepEqual(await answerWith(await dialogWindow(), 'key', 'Escape'), { err: 'cancelled' });
});

test('the save dialog suggests the given name', async () => {
  assert.ok((await shared.app.invoke('new_file')).ok);
  await start('save_csv_dialog', { defaultName: 'suggested name.csv' });
  const dialog = await dialogWindow();
  // Put a folder in front of the suggested name and accept.
  await keys(dialog, 'key', 'Home', 'type', `${shared.desktop.home}/`);
  const reply = await answerWith(dialog, 'key', 'Return');
  assert.equal(reply.ok?.path, join(shared.desktop.home, 'suggested name.csv'));
});

for (const [answer, steps, expected] of [
  ['Discard', ['key', 'Tab', 'key', 'Return'], true],
  ['Cancel', ['key', 'Return'], false],
  ['Escape', ['key', 'Escape'], false],
]) {
  test(`the unsaved-changes message box answers ${expected} for ${answer}`, async () => {
    await start('confirm_discard');
    const dialog = await dialogWindow();
    assert.equal((await shared.desktop.exec('xdotool', ['getwindowname', dialog])).stdout.trim(), 'Unsaved changes');
    assert.deepEqual(await answerWith(dialog, ...steps), { ok: expected });
  });
}
