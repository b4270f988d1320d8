import { openFruit } from './fixtures';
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
