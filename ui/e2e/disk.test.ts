import { readFileSync, rmSync, writeFileSync } from 'node:fs';
import { expect, test, writeCsv } from './harness';

test.describe('the open file changed by another program', () => {
  test('the window getting the focus back says so; Reload asks about unsaved changes, then shows the new rows', async ({
    startApp,
    workDir,
  }) => {
    const path = writeCsv(workDir, 'data.csv', 'a,b\n1,2\n');
    const app = await startApp({ dialogs: [false, true] });
    const message = app.status.getByRole('status');
    const reload = app.status.getByRole('button', { name: 'Reload' });
    await app.emit('open-file', path);
    await expect(app.cell(0, 0)).toHaveText('1');

    await app.emit('window-focused', null);
    await expect.poll(() => app.callsOf('file_status').length).toBe(1);
    await expect(message).toHaveText('');

    writeFileSync(path, 'a,b\n10,20\n30,40\n');
    await app.emit('window-focused', null);
    await expect(message).toContainText('data.csv changed on disk');
    await app.editCell(0, 1, 'mine');
    await expect(app.fileName).toHaveText('● data.csv');

    // Keeping the unsaved changes keeps the document and the message.
    await reload.click();
    await expect.poll(() => app.dialogs().length).toBe(1);
    await expect(app.cell(0, 1)).toHaveText('mine');
    await expect(reload).toBeVisible();

    await reload.click();
    await expect(app.cell(0, 0)).toHaveText('10');
    await expect(app.cell(1, 1)).toHaveText('40');
    await expect(app.fileName).toHaveText('data.csv');
    await expect(app.status).toContainText('2 rows · 2 columns');
    await expect(message).toHaveText('');
    expect(app.dialogs()).toEqual(Array(2).fill(expect.objectContaining({ kind: 'message', title: 'Unsaved changes' })));
    expect(app.callsOf('open_file_path')).toEqual(Array(2).fill({ cmd: 'open_file_path', args: { path } }));
  });

  test('a file that went away is said without a Reload, until a save writes it again', async ({ startApp, workDir }) => {
    const path = writeCsv(workDir, 'gone.csv', 'a\n1\n');
    const app = await startApp();
    const message = app.status.getByRole('status');
    await app.emit('open-file', path);
    await expect(app.cell(0, 0)).toBeFocused();

    rmSync(path);
    await app.emit('window-focused', null);
    await expect(message).toHaveText('gone.csv was moved or deleted');
    await expect(app.status.getByRole('button', { name: 'Reload' })).toHaveCount(0);

    await app.page.keyboard.press('ControlOrMeta+S');
    await expect(message).toHaveText('');
    expect(readFileSync(path, 'utf8')).toBe('a\n1\n');
    expect(app.dialogs()).toEqual([]);
  });
});
