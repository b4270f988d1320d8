import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test, writeCsv, type VeldraApp } from './harness';

/** Starts a new document and edits it; answers the unsaved-changes dialog (not shown yet). */
async function changeNewDocument(app: VeldraApp) {
  await app.page.getByRole('button', { name: 'New' }).click();
  await expect(app.page.getByRole('columnheader', { name: 'Column A' })).toBeVisible();
  await app.editCell(0, 0, 'x');
  // The focus follows the cursor once the grid has drawn; a dialog opened before that would lose it.
  await expect(app.page.locator('td[data-cell]:focus')).toHaveCount(1);
  return app.page.getByRole('alertdialog', { name: 'Unsaved changes' });
}

test.describe('unsaved changes', () => {
  test('New and open ask first; a refusal keeps the changed document', async ({ startApp, workDir }) => {
    const first = writeCsv(workDir, 'first.csv', 'a\n1\n');
    const second = writeCsv(workDir, 'second.csv', 'b\n2\n');
    const app = await startApp({ dialogs: [false, false, true] });
    await app.emit('open-file', first);
    await expect(app.page).toHaveTitle('first.csv — Veldra');
    await app.editCell(0, 0, 'changed');
    await expect(app.page).toHaveTitle('● first.csv — Veldra');
    await expect(app.fileName).toHaveText('● first.csv');

    await app.page.getByRole('button', { name: 'New' }).click();
    await expect.poll(() => app.dialogs().length).toBe(1);
    await app.emit('open-file', second);
    await expect.poll(() => app.dialogs().length).toBe(2);
    await expect(app.page).toHaveTitle('● first.csv — Veldra');
    expect(app.callsOf('new_file')).toEqual([]);

    await app.emit('open-file', second);
    await expect(app.page).toHaveTitle('second.csv — Veldra');
    expect(app.dialogs()).toEqual(
      Array(3).fill(expect.objectContaining({ kind: 'message', title: 'Unsaved changes' })),
    );
  });

  test('closing a clean window closes it at once', async ({ startApp }) => {
    const app = await startApp();
    await app.emit('close-requested', null);
    await expect.poll(() => app.destroyed).toBe(1);
    await expect(app.page.getByRole('alertdialog')).toHaveCount(0);
  });

  test('closing with changes asks; Escape and Cancel keep the window, Don’t Save closes', async ({ startApp }) => {
    const app = await startApp();
    const dialog = await changeNewDocument(app);

    await app.emit('close-requested', null);
    await expect(dialog).toContainText('Do you want to save the changes you made to Untitled?');
    await expect(dialog.getByRole('button', { name: 'Save', exact: true })).toBeFocused();
    await app.page.keyboard.press('Escape');
    await expect(dialog).toBeHidden();

    await app.emit('close-requested', null);
    await dialog.getByRole('button', { name: 'Cancel' }).click();
    await expect(dialog).toBeHidden();

    // A click inside the dialog is no answer; one beside it cancels.
    await app.emit('close-requested', null);
    await dialog.getByText("Your changes will be lost if you don't save them.").click();
    await expect(dialog).toBeVisible();
    await app.page.mouse.click(5, 5);
    await expect(dialog).toBeHidden();
    expect(app.destroyed).toBe(0);

    await app.emit('close-requested', null);
    await dialog.getByRole('button', { name: "Don't Save" }).click();
    await expect.poll(() => app.destroyed).toBe(1);
    await expect(dialog).toBeHidden();
  });

  test('Save in the close dialog: a cancelled first save keeps the window, a save closes it', async ({
    startApp,
    workDir,
  }) => {
    const app = await startApp({ dialogs: [null, join(workDir, 'kept.csv')] });
    const dialog = await changeNewDocument(app);

    await app.emit('close-requested', null);
    await app.page.keyboard.press('Enter');
    await expect(dialog).toBeHidden();
    await expect.poll(() => app.dialogs().length).toBe(1);
    await expect(app.page).toHaveTitle('● Untitled — Veldra');
    expect(app.destroyed).toBe(0);

    await app.emit('close-requested', null);
    await dialog.getByRole('button', { name: 'Save', exact: true }).click();
    await expect.poll(() => app.destroyed).toBe(1);
    expect(readFileSync(join(workDir, 'kept.csv'), 'utf8')).toContain('Column A,Column B,Column C');
  });
});
