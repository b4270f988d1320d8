import { openFruit, openSearch } from './fixtures';
import { bigTable, expect, test } from './harness';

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

// Known fault: on an idle machine the search can end before its first progress report shows, so
// the test waits for a bar that never comes. It needs work that is long by construction.
test.fixme('a long search shows how far it is; Cancel stops it, leaving no hits and nothing changed', async ({ startApp }) => {
  test.setTimeout(120_000);
  const app = await startApp();
  await app.emit('open-file', bigTable('ten-million.csv'));
  await expect(app.status).toContainText('10000000 rows · 2 columns', { timeout: 60_000 });
  await expect(app.page).toHaveTitle('ten-million.csv — Veldra');

  await openSearch(app).then((field) => field.fill('no such text'));
  const bar = app.status.getByRole('progressbar', { name: 'Searching…' });
  await expect(bar).toHaveAttribute('aria-valuenow', /^\d+$/);
  await expect(app.status).toContainText(/Searching… \d+ %/);
  await app.status.getByRole('button', { name: 'Cancel' }).click();

  await expect(bar).toBeHidden();
  expect(app.callsOf('cancel_work')).toHaveLength(1);
  await expect(app.status).not.toContainText('matches');
  await expect(app.status.getByRole('status')).toBeEmpty();
  await expect(app.page).toHaveTitle('ten-million.csv — Veldra');
  await expect(app.cell(0, 0)).toHaveText('00000000');
});
