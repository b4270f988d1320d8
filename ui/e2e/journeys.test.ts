import { filterContains, openFruit, openSearch } from './fixtures';
import { expect, test, type VeldraApp } from './harness';

// The search bar and statistics panel together with the grid's selection, sorting, filters and
// row deletion.

async function search(app: VeldraApp, query: string) {
  const field = await openSearch(app);
  await field.fill(query);
  return field;
}

const label = (app: VeldraApp) => app.page.getByTestId('match-label');

test.describe('search with the grid', () => {
  test('a hit is selected; the hit in the 40th row selects view position 39', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    const field = await search(app, 'apple');
    await expect(label(app)).toHaveText('1 / 17');
    await field.press('Enter');
    await expect(app.cell(2, 1)).toHaveClass(/selected/);
    await expect(app.cell(2, 1)).toHaveClass(/current-match/);

    await field.fill('r39');
    await expect(label(app)).toHaveText('1 / 1');
    await expect(app.cell(39, 0)).toHaveClass(/selected/);
    await expect(app.cell(39, 0)).toBeInViewport();
    // Selecting a hit does not take the focus from the search field.
    await expect(field).toBeFocused();
  });

  test('sorting a column hides the bar and every hit mark', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    await search(app, 'apple');
    await expect(label(app)).toHaveText('1 / 17');
    const header = app.page.getByRole('columnheader', { name: 'qty', exact: true });
    await header.hover();
    await header.getByRole('button', { name: 'Sort column', exact: true }).click();
    await expect(app.page.getByRole('search')).toHaveCount(0);
    await expect(app.status).not.toContainText('matches');
    await expect(app.page.locator('td.match, td.current-match')).toHaveCount(0);
  });

  test('with a filter, only hits in shown rows are marked and reached', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    await filterContains(app, 'fruit', 'pp');
    await expect(app.status).toContainText('17 of 40 rows');
    // Every fruit contains a "p"; only the pears start with one.
    await filterContains(app, 'fruit', 'p', 'Starts with');
    await expect(app.status).toContainText('23 of 40 rows');
    // Opened again, the popover shows the column's operator; switched back, it filters by it.
    const header = app.page.getByRole('columnheader', { name: 'fruit', exact: true });
    await header.hover();
    await header.getByRole('button', { name: 'Edit filter', exact: true }).click();
    await expect(app.page.getByRole('combobox', { name: 'Operator' })).toHaveValue('starts_with');
    await app.page.keyboard.press('Escape');
    await filterContains(app, 'fruit', 'pp');
    await expect(app.status).toContainText('17 of 40 rows');

    // "r1" is in storage rows 1 and 10 to 19; of those only the even ones pass the filter.
    const field = await search(app, 'r1');
    await expect(label(app)).toHaveText('2 / 11');
    await expect(app.cell(5, 0)).toHaveText('r10');
    await expect(app.cell(5, 0)).toHaveClass(/current-match/);
    await expect(app.cell(6, 0)).toHaveClass(/(^| )match( |$)/);
    await expect(app.page.locator('td.match, td.current-match')).toHaveCount(5);
    await field.press('Enter');
    await expect(label(app)).toHaveText('4 / 11');
    await expect(app.cell(6, 0)).toHaveClass(/current-match/);
    await field.press('Shift+Enter');
    await field.press('Shift+Enter');
    await expect(label(app)).toHaveText('10 / 11');
    await expect(app.cell(9, 0)).toHaveText('r18');
    await expect(app.cell(9, 0)).toHaveClass(/selected/);
  });
});

test.describe('statistics with the grid', () => {
  test('a range of rows is the scope, kept when switching columns', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    await app.cell(2, 2).click();
    await app.cell(9, 2).click({ modifiers: ['Shift'] });
    await app.page.keyboard.press('Control+Shift+D');
    const panel = app.page.getByRole('dialog', { name: 'Column Statistics' });
    await expect(app.page.getByTestId('stats-scope')).toHaveText('rows 3–10');
    await expect(panel.locator('dl > div').filter({ hasText: 'Mean' })).toHaveText(/Mean\s*5\.5/);
    await panel.getByRole('combobox', { name: 'Choose column' }).selectOption('fruit');
    await expect(app.page.getByTestId('stats-kind')).toHaveText('text');
    await expect(app.page.getByTestId('stats-scope')).toHaveText('rows 3–10');
    expect(app.callsOf('describe_column').map((call) => call.args)).toEqual([
      { col: 2, startRow: 2, endRow: 9 },
      { col: 1, startRow: 2, endRow: 9 },
    ]);

    // A single cell measures the whole column.
    await app.page.keyboard.press('Escape');
    await app.cell(4, 1).click();
    await app.page.keyboard.press('Control+Shift+D');
    await expect(app.page.getByTestId('stats-scope')).toHaveText('whole column');
    await expect(panel.locator('dl > div').filter({ hasText: 'Count' })).toHaveText(/Count\s*40/);
  });
});

test.describe('toast', () => {
  test('Undo within 3 seconds restores a deleted row; left alone it goes after 3 seconds', async ({ page, startApp, workDir }) => {
    await page.clock.install();
    const app = await startApp();
    await page.clock.pauseAt(new Date('2030-01-01T00:00:00Z'));
    await openFruit(app, workDir);
    const toast = app.page.getByRole('status').filter({ hasText: 'deleted' });

    await app.rowNumbers().first().hover();
    await app.page.getByRole('button', { name: 'Delete row 1' }).click();
    await expect(toast).toHaveText(/Row 1 deleted\s*Undo/);
    await expect(app.cell(0, 0)).toHaveText('r1');
    await page.clock.runFor(2900);
    await toast.getByRole('button', { name: 'Undo' }).click();
    await expect(toast).toHaveCount(0);
    await expect(app.cell(0, 0)).toHaveText('r0');

    await app.rowNumbers().nth(1).hover();
    await app.page.getByRole('button', { name: 'Delete row 2' }).click();
    await expect(toast).toHaveText(/Row 2 deleted/);
    await page.clock.runFor(2999);
    await expect(toast).toHaveCount(1);
    await page.clock.runFor(1);
    await expect(toast).toHaveCount(0);
    await expect(app.cell(1, 0)).toHaveText('r2');
  });
});
