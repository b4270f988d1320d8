import { openFruit, openSearch } from './fixtures';
import { expect, test, writeCsv, type VeldraApp } from './harness';

test('progress shows with its percent; Cancel and a free Escape stop the work, a dialog’s or field’s Escape does not', async ({
  startApp,
  workDir,
}) => {
  const app = await startApp();
  await openFruit(app, workDir);
  await app.cell(2, 1).click();
  await app.emit('progress', { task: 'sort', done: 42, total: 100 });
  const bar = app.status.getByRole('progressbar', { name: 'Sorting…' });
  await expect(bar).toHaveAttribute('aria-valuenow', '42');
  await expect(app.status).toContainText('Sorting… 42 %');
  await app.emit('progress', { task: 'sort', done: 57, total: 100 });
  await expect(app.status).toContainText('Sorting… 57 %');

  // Escape that closes the shortcuts overlay or leaves a field belongs to them.
  await app.page.getByRole('button', { name: 'Keyboard shortcuts' }).click();
  await expect(app.page.getByRole('dialog', { name: 'Keyboard shortcuts' })).toBeVisible();
  await app.page.keyboard.press('Escape');
  await expect(app.page.getByRole('dialog', { name: 'Keyboard shortcuts' })).toBeHidden();
  await app.page.keyboard.press('Control+f');
  await app.page.getByRole('textbox', { name: 'Search' }).press('Escape');
  await expect(app.page.getByRole('search')).toBeHidden();
  expect(app.callsOf('cancel_work')).toEqual([]);

  await app.cell(2, 1).click();
  await app.page.keyboard.press('Escape');
  await expect.poll(() => app.callsOf('cancel_work').length).toBe(1);
  await app.status.getByRole('button', { name: 'Cancel' }).click();
  await expect.poll(() => app.callsOf('cancel_work').length).toBe(2);
  // The answer of the stop request is not the end of the work; the work's own answer is.
  await expect(bar).toBeVisible();
  await app.editCell(0, 0, 'changed');
  await expect(bar).toBeHidden();
  await expect(app.status.getByRole('status')).toBeEmpty();
});

/** "id,name" with `rows` rows "i,item i". */
function numberedTable(dir: string, name: string, rows: number): string {
  const lines = Array.from({ length: rows }, (_, i) => `${i},item ${i}`);
  return writeCsv(dir, name, `id,name\n${lines.join('\n')}\n`);
}

/** Opens "items.csv", 40,000 rows: hundreds of checkpoints for a search, a copy or a paste. */
async function openItems(app: VeldraApp, dir: string): Promise<void> {
  await app.emit('open-file', numberedTable(dir, 'items.csv', 40_000));
  await expect(app.status).toContainText('40000 rows · 2 columns');
}

// The core runs paced in these tests: long work shows progress from its first checkpoint and
// pauses at each, so it is still running when the test clicks Cancel, on a machine of any speed.

test('a long search shows how far it is; Cancel stops it, leaving no hits and nothing changed', async ({
  startApp,
  workDir,
}) => {
  const app = await startApp({ paceMs: 1000 });
  // A search checks in once per stretch of 16,384 rows on each core: seven seconds of paced work
  // here unless it is stopped (the 40,000 rows of items.csv make only two per core).
  await app.emit('open-file', numberedTable(workDir, 'items.csv', 200_000));
  await expect(app.status).toContainText('200000 rows · 2 columns');

  await openSearch(app).then((field) => field.fill('no such text'));
  const bar = app.status.getByRole('progressbar', { name: 'Searching…' });
  await expect(bar).toHaveAttribute('aria-valuenow', /^\d+$/);
  await expect(app.status).toContainText(/Searching… \d+ %/);
  await app.status.getByRole('button', { name: 'Cancel' }).click();

  await expect(bar).toBeHidden();
  expect(app.callsOf('cancel_work')).toHaveLength(1);
  await expect(app.status).not.toContainText('matches');
  await expect(app.status.getByRole('status')).toBeEmpty();
  await expect(app.page).toHaveTitle('items.csv — Veldra');
  await expect(app.cell(0, 1)).toHaveText('item 0');
});

test('Cancel during an open keeps the document that was open, with its changes', async ({ startApp, workDir }) => {
  // The unsaved change is to be discarded for the new file.
  const app = await startApp({ paceMs: 1000, dialogs: [true] });
  await openFruit(app, workDir);
  await app.editCell(0, 0, 'changed');
  await expect(app.page).toHaveTitle('● fruit.csv — Veldra');

  // Three chunks of reading, each pausing: seconds of work unless it is stopped.
  await app.emit('open-file', numberedTable(workDir, 'big.csv', 1_500_000));
  const bar = app.status.getByRole('progressbar', { name: 'Opening big.csv…' });
  await expect(bar).toHaveAttribute('aria-valuenow', /^\d+$/);
  await app.status.getByRole('button', { name: 'Cancel' }).click();

  await expect(bar).toBeHidden();
  await expect(app.status.getByRole('status')).toBeEmpty();
  await expect(app.page).toHaveTitle('● fruit.csv — Veldra');
  await expect(app.cell(0, 0)).toHaveText('changed');
  await expect(app.status).toContainText('40 rows');
  expect((await app.core<{ rows: string[][] }>('fetch_rows', { start: 0, count: 1 })).rows).toEqual([['changed', 'Apple', '0']]);
});

test('copying and pasting a large range show their progress; Cancel stops them and changes nothing', async ({
  startApp,
  workDir,
}) => {
  const app = await startApp({ paceMs: 300 });
  await openItems(app, workDir);
  const kb = app.page.keyboard;
  const cases = [
    { key: 'Control+c', task: 'Copying…', clipboard: 'kept' },
    { key: 'Control+v', task: 'Pasting…', clipboard: Array.from({ length: 40_000 }, (_, r) => `p${r}\tq${r}`).join('\n') },
  ];
  for (const { key, task, clipboard } of cases) {
    app.clipboard = clipboard;
    await app.cell(0, 0).click();
    await kb.press('Control+a');
    await kb.press(key);
    const bar = app.status.getByRole('progressbar', { name: task });
    await expect(bar).toHaveAttribute('aria-valuenow', /^\d+$/);
    await app.status.getByRole('button', { name: 'Cancel' }).click();
    await expect(bar).toBeHidden();
    await expect(app.status.getByRole('status')).toBeEmpty();
    expect(app.clipboard).toBe(clipboard);
  }
  expect(app.callsOf('cancel_work')).toHaveLength(2);
  await expect(app.page).toHaveTitle('items.csv — Veldra');
  await expect(app.page.getByRole('button', { name: /^Undo/ })).toBeDisabled();
  await expect(app.cell(0, 1)).toHaveText('item 0');
});

test('while rows move under the view, a key on a cell opens no editor and the status says why', async ({
  startApp,
  workDir,
}) => {
  const app = await startApp({ paceMs: 1000 });
  await openItems(app, workDir);
  await app.header('name').hover();
  await app.header('name').getByRole('button', { name: 'Sort column', exact: true }).click();
  const bar = app.status.getByRole('progressbar', { name: 'Sorting…' });
  await expect(bar).toBeVisible();

  await app.cell(0, 1).click();
  await app.page.keyboard.press('x');
  await expect(app.status).toContainText('Edit not applied: rows were still moving');
  await expect(app.editor).toHaveCount(0);

  // Sorted or stopped, the first row is the same.
  await app.page.keyboard.press('Escape');
  await expect(bar).toBeHidden();
  await expect(app.cell(0, 1)).toHaveText('item 0');
  expect(app.callsOf('update_cell')).toEqual([]);
});
