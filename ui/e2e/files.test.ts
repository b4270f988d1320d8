import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { artifact, expect, test, writeCsv } from './harness';

test.describe('opening files', () => {
  test('open-file opens the path, fills the grid and names the document', async ({ startApp, workDir }) => {
    const path = writeCsv(workDir, 'people.csv', 'name,city\nAda,London\n<b>Bob</b>,"Paris, FR"\n');
    const app = await startApp();
    await expect(app.page).toHaveTitle('Untitled — Veldra');
    await expect(app.page.getByText('Drag and drop a CSV file')).toBeVisible();
    // The page waits for the user or an open-file event: nothing is sent at start.
    expect(app.calls).toEqual([]);

    await app.emit('open-file', '');
    await app.emit('open-file', path);

    await expect(app.page).toHaveTitle('people.csv — Veldra');
    await expect(app.page.getByRole('columnheader', { name: 'city' })).toBeVisible();
    // Cell texts are text, never markup.
    await expect(app.cell(1, 0)).toHaveText('<b>Bob</b>');
    await expect(app.cell(1, 1)).toHaveText('Paris, FR');
    await expect(app.cell(0, 0)).toBeFocused();
    await expect(app.page.getByText('Drag and drop a CSV file')).toBeHidden();
    await expect(app.status).toContainText('2 rows · 2 columns');
    await expect(app.fileName).toHaveText('people.csv');
    await app.page.screenshot({ path: artifact('opened.png') });
    // The empty payload was ignored: one open only.
    expect(app.callsOf('open_file_path')).toEqual([{ cmd: 'open_file_path', args: { path } }]);
  });

  test('Open uses the dialog; a cancelled dialog is silent, a bad file shows the core’s error', async ({
    startApp,
    workDir,
  }) => {
    const good = writeCsv(workDir, 'good.csv', 'a\n1\n');
    const app = await startApp({ dialogs: [null, join(workDir, 'missing.csv'), good] });
    const open = app.page.getByRole('button', { name: 'Open' });

    await open.click();
    await expect.poll(() => app.dialogs().length).toBe(1);
    await open.click();
    await expect(app.status).toContainText('⚠ IO error: ');
    await expect(app.page).toHaveTitle('Untitled — Veldra');
    await open.click();
    await expect(app.page).toHaveTitle('good.csv — Veldra');
    expect(app.dialogs().map((dialog) => dialog.kind)).toEqual(['open', 'open', 'open']);
    await expect(open).toHaveAttribute('title', 'Open file (Ctrl+O)');
  });
});

test.describe('new, save and save as', () => {
  test('a new document is saved through the dialog, proposing untitled.csv', async ({ startApp, workDir }) => {
    const app = await startApp({ dialogs: [join(workDir, 'fresh')] });
    await app.page.getByRole('button', { name: 'New' }).click();
    await expect(app.page.getByRole('columnheader', { name: 'Column C' })).toBeVisible();
    await expect(app.page).toHaveTitle('Untitled — Veldra');
    const save = app.page.getByRole('button', { name: 'Save', exact: true });
    await expect(save).toBeEnabled();

    await save.click();

    await expect(app.page).toHaveTitle('fresh.csv — Veldra');
    expect(app.dialogs()).toEqual([expect.objectContaining({ kind: 'save', default_name: 'untitled.csv' })]);
    expect(readFileSync(join(workDir, 'fresh.csv'), 'utf8')).toBe('Column A,Column B,Column C\n,\n,\n');
    // Clean with a path: the button rests, the shortcut still saves again.
    await expect(save).toBeDisabled();
    await app.page.keyboard.press('Control+s');
    await expect.poll(() => app.callsOf('save_csv').length).toBe(1);
    expect(app.callsOf('save_csv')[0].args).toEqual({ path: join(workDir, 'fresh.csv') });
  });

  test('Save As proposes the open file’s name; cancelling changes nothing', async ({ startApp, workDir }) => {
    const path = writeCsv(workDir, 'orders.csv', 'id\n1\n');
    const app = await startApp({ dialogs: [null, join(workDir, 'copy.CSV')] });
    await app.emit('open-file', path);
    await expect(app.page).toHaveTitle('orders.csv — Veldra');
    const saveAs = app.page.getByRole('button', { name: 'Save As…' });

    await saveAs.click();
    await expect.poll(() => app.dialogs().length).toBe(1);
    await app.page.keyboard.press('Control+Shift+S');
    await expect(app.page).toHaveTitle('copy.CSV — Veldra');

    expect(app.dialogs().map((dialog) => dialog.default_name)).toEqual(['orders.csv', 'orders.csv']);
    expect(readFileSync(join(workDir, 'copy.CSV'), 'utf8')).toBe('id\n1\n');
    await expect(app.status).not.toContainText('⚠');
  });
});

test.describe('toolbar', () => {
  test('buttons carry their shortcuts and follow the document', async ({ startApp, workDir }) => {
    const longName = 'quarterly-sales-report-for-the-northern-region-2026.csv';
    const rows = Array.from({ length: 300 }, (_, i) => `${i},v${i}`).join('\n');
    const path = writeCsv(workDir, longName, `n,v\n${rows}\n`);
    const app = await startApp();
    const button = (name: string) => app.page.getByRole('button', { name, exact: true });
    const expected: [string, string, boolean][] = [
      ['New', 'New file (Ctrl+N)', true],
      ['Undo', 'Undo (Ctrl+Z)', false],
      ['Redo', 'Redo (Ctrl+Y)', false],
      ['Go to first row', 'Go to first row (Ctrl+Home)', false],
      ['Go to last row', 'Go to last row (Ctrl+End)', false],
      ['Save', 'Save (Ctrl+S)', true],
      ['Save As…', 'Save As… (Ctrl+Shift+S)', true],
    ];
    for (const [name, title, enabled] of expected) {
      await expect(button(name)).toHaveAttribute('title', title);
      await expect(button(name)).toBeEnabled({ enabled });
    }
    await expect(app.fileName).toHaveText('Untitled');

    await app.emit('open-file', path);
    await expect(app.fileName).toHaveText('quarterly-sales-report-…-region-2026.csv');
    await expect(button('Save')).toBeDisabled();

    await app.fileName.hover();
    await expect(app.page.getByRole('tooltip')).toHaveText(longName);
    // Pulled back to keep 6 px from the window's right edge.
    await expect
      .poll(async () => {
        const box = (await app.page.getByRole('tooltip').boundingBox())!;
        return Math.round(box.x + box.width);
      })
      .toBe(1100 - 6);
    await app.page.mouse.move(300, 300);
    await expect(app.page.getByRole('tooltip')).toBeHidden();

    await button('Go to last row').click();
    await expect(app.cell(299, 0)).toBeFocused();
    await expect(app.cell(299, 0)).toHaveText('299');
    await expect(app.cell(299, 0)).toBeInViewport({ ratio: 1 });
    await button('Go to first row').click();
    await expect(app.cell(0, 0)).toBeFocused();
    await expect(app.cell(0, 0)).toBeInViewport({ ratio: 1 });
  });
});
