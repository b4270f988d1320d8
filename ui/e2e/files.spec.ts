import { expect, test, writeCsv } from './harness';

test.describe('opening files', () => {
  test('open-file opens the path, fills the grid and names the document', async ({ startApp, workDir }) => {
    const path = writeCsv(workDir, 'people.csv', 'name,city\nAda,London\n<b>Bob</b>,"Paris, FR"\n');
    const app = await startApp();
    await expect(app.page).toHaveTitle('Untitled — Veldra');
    await expect(app.page.getByText('Drag and drop a CSV file')).toBeVisible();

    await app.emit('open-file', path);

    await expect(app.page).toHaveTitle('people.csv — Veldra');
    await expect(app.page.getByRole('columnheader', { name: 'city' })).toBeVisible();
    // Cell texts are text, never markup.
    await expect(app.cell(1, 0)).toHaveText('<b>Bob</b>');
    await expect(app.cell(1, 1)).toHaveText('Paris, FR');
    await expect(app.page.getByText('Drag and drop a CSV file')).toBeHidden();
    await expect(app.status).toContainText('2 rows · 2 columns');
    await expect(app.fileName).toHaveText('people.csv');
    await app.page.screenshot({ path: 'test-artifacts/opened.png' });
    expect(app.callsOf('open_file_path')).toEqual([{ cmd: 'open_file_path', args: { path } }]);
  });
});
