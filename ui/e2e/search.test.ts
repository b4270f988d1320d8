import { readFileSync } from 'node:fs';
import { fruitTable, openFruit, openSearch } from './fixtures';
import { bigTable, expect, report, test, type VeldraApp } from './harness';

/** The fruit table searched for "apple": 17 hits, the first one current. */
async function searchApples(app: VeldraApp, dir: string) {
  await openFruit(app, dir);
  const field = await openSearch(app);
  await field.fill('apple');
  const label = app.page.getByTestId('match-label');
  await expect(label).toHaveText('1 / 17');
  return { field, label };
}

test.describe('search bar', () => {
  test('searches as the user types, once, and marks the hits', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    const field = await openSearch(app);
    await expect(field).toHaveAttribute('placeholder', 'Search… (Enter = next, Shift+Enter = prev)');
    // Five keystrokes in one task: however loaded the machine, they come faster than the pause.
    await field.evaluate((input: HTMLInputElement) => {
      for (const text of ['a', 'ap', 'app', 'appl', 'apple']) {
        input.value = text;
        input.dispatchEvent(new Event('input', { bubbles: true }));
      }
    });
    const label = app.page.getByTestId('match-label');
    await expect(label).toHaveText('1 / 17');
    expect(app.callsOf('search_count')).toEqual([{ cmd: 'search_count', args: { query: 'apple', caseSensitive: false } }]);
    await expect(app.status).toContainText('1 / 17 matches');
    await expect(app.cell(0, 1)).toHaveClass(/current-match/);
    await expect(app.cell(2, 1)).toHaveClass(/(^| )match( |$)/);
    await expect(app.cell(1, 1)).not.toHaveClass(/match/);

    // Blanks clear the hits without asking the core.
    await field.fill('   ');
    await expect(label).toHaveText('No results');
    await expect(app.status).not.toContainText('matches');
    expect(app.callsOf('search_count')).toHaveLength(1);

    await field.fill('zzz');
    await expect(label).toHaveText('No results');
    await expect(label).toHaveCSS('color', await app.page.evaluate(() => getComputedStyle(document.body).getPropertyValue('--danger')).then(hexToRgb));
  });

  test('steps through 17 hits with wrap, by keys and buttons', async ({ startApp, workDir }) => {
    const app = await startApp();
    const { field, label } = await searchApples(app, workDir);
    await field.press('Shift+Enter');
    await expect(label).toHaveText('17 / 17');
    await expect(app.cell(32, 1)).toHaveClass(/current-match/);
    await field.press('Enter');
    await expect(label).toHaveText('1 / 17');
    await app.page.getByRole('button', { name: 'Next match (Enter)' }).click();
    await expect(label).toHaveText('2 / 17');
    await expect(field).toBeFocused();
    await expect(app.status).toContainText('2 / 17 matches');
    await app.page.getByRole('button', { name: 'Previous match (Shift+Enter)' }).click();
    await expect(label).toHaveText('1 / 17');
  });

  test('the case toggle searches again with the flag', async ({ startApp, workDir }) => {
    const app = await startApp();
    const { field, label } = await searchApples(app, workDir);
    const toggle = app.page.getByRole('button', { name: 'Case sensitive' });
    await toggle.click();
    await expect(label).toHaveText('1 / 8');
    await expect(toggle).toHaveAttribute('aria-pressed', 'true');
    await expect(field).toBeFocused();
    expect(app.callsOf('search_count').map((call) => call.args.caseSensitive)).toEqual([false, true]);
  });

  test('replaces one hit, then all, and one undo restores them', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    const field = await openSearch(app);
    const replaceButton = app.page.getByRole('button', { name: 'Replace', exact: true });
    await app.page.getByRole('button', { name: 'Toggle Replace' }).click();
    await expect(replaceButton).toBeDisabled();
    await field.fill('apple');
    const label = app.page.getByTestId('match-label');
    await expect(label).toHaveText('1 / 17');
    await field.press('Enter');
    await expect(label).toHaveText('2 / 17');

    const replaceField = app.page.getByRole('textbox', { name: 'Replace' });
    await replaceField.fill('plum');
    await replaceField.press('Enter');
    await expect(label).toHaveText('1 / 16');
    await expect(app.cell(2, 1)).toHaveText('plum');
    await expect(app.cell(0, 1)).toHaveClass(/current-match/);
    expect(app.callsOf('replace_one')[0].args).toEqual({ row: 2, col: 1, find: 'apple', replace: 'plum', caseSensitive: false });
    await expect(field).toBeFocused();
    await expect(app.page).toHaveTitle('● fruit.csv — Veldra');

    await replaceField.press('Control+Enter');
    await expect(label).toHaveText('No results');
    await expect(app.cell(0, 1)).toHaveText('plum');
    await expect(app.status).not.toContainText('matches');

    await app.page.getByRole('button', { name: 'Undo' }).click();
    await expect(app.cell(0, 1)).toHaveText('Apple');
    await expect(app.cell(2, 1)).toHaveText('plum');
    await expect(app.page.getByRole('button', { name: 'Redo' })).toBeEnabled();
  });

  test('keys in the bar stay in it: Ctrl+S does not save, Escape closes and clears', async ({ startApp, workDir }) => {
    const app = await startApp();
    const { field } = await searchApples(app, workDir);
    await field.press('Control+s');
    await field.press('Escape');
    await expect(app.page.getByRole('search')).toHaveCount(0);
    await expect(app.cell(0, 1)).not.toHaveClass(/match/);
    // The keys go back to the grid, at the hit that was current.
    await expect(app.cell(0, 1)).toBeFocused();
    await app.page.keyboard.press('ArrowDown');
    await expect(app.cell(1, 1)).toBeFocused();
    expect(app.callsOf('save_csv')).toEqual([]);
    expect(readFileSync(fruitTable(workDir), 'utf8')).toContain('r0,Apple,0');

    // Shown again, the bar starts empty.
    const again = await openSearch(app);
    await expect(again).toHaveValue('');
  });

  test('Find while the bar is shown takes the keys back from the grid, so Backspace edits the query', async ({ startApp, workDir }) => {
    const app = await startApp();
    const { field } = await searchApples(app, workDir);
    await app.cell(3, 2).click();
    await expect(app.cell(3, 2)).toBeFocused();
    const before = await app.cell(3, 2).textContent();
    await openSearch(app);
    await app.page.keyboard.press('Backspace');
    await expect(field).toHaveValue('');
    await expect(app.cell(3, 2)).toHaveText(before ?? '');
    expect(app.callsOf('update_cell')).toEqual([]);
  });
});

/**
 * Opens the million-row table ("id,group", id = the row's index in eight digits) and searches it;
 * answers the time from the last keystroke to the label, including the 120 ms pause.
 */
async function searchMillion(app: VeldraApp, query: string, labelText: string) {
  await app.emit('open-file', bigTable('million.csv'));
  await expect(app.cell(0, 0)).toHaveText('00000000');
  const field = await openSearch(app);
  const label = app.page.getByTestId('match-label');
  const started = Date.now();
  await field.fill(query);
  await expect(label).toHaveText(labelText);
  return { field, label, searchMs: Date.now() - started };
}

test('measures search and stepping in a million rows', async ({ startApp }) => {
  const app = await startApp();
  const { field, searchMs } = await searchMillion(app, '0099999', '1 / 11');
  await expect(app.cell(99999, 0)).toBeInViewport();
  const stepStarted = Date.now();
  await field.press('Shift+Enter');
  await expect(app.cell(999999, 0)).toHaveClass(/current-match/);
  report('search a million rows', { searchMs, stepMs: Date.now() - stepStarted });
});

test('steps through a million hits and round both ends, marking only the drawn rows', async ({ startApp }) => {
  const app = await startApp();
  // Every id holds a 0, and so does the group of every tenth row: 1,100,000 hits.
  const { field, label, searchMs } = await searchMillion(app, '0', '1 / 1,100,000');
  await expect(app.status).toContainText('1 / 1,100,000 matches');
  await expect(app.cell(0, 0)).toHaveClass(/current-match/);
  await expect(app.cell(1, 0)).toHaveClass(/(^| )match( |$)/);
  await expect(app.cell(1, 1)).not.toHaveClass(/match/);

  const step = async (key: string, text: string, row: number, col: number) => {
    await field.press(key);
    await expect(label).toHaveText(text);
    await expect(app.cell(row, col)).toHaveClass(/current-match/);
  };
  await step('Shift+Enter', '1,100,000 / 1,100,000', 999999, 0);
  await expect(app.cell(999990, 1)).toHaveClass(/(^| )match( |$)/);
  await step('Shift+Enter', '1,099,999 / 1,100,000', 999998, 0);
  await step('Enter', '1,100,000 / 1,100,000', 999999, 0);
  await step('Enter', '1 / 1,100,000', 0, 0);
  await step('Enter', '2 / 1,100,000', 0, 1);
  await step('Enter', '3 / 1,100,000', 1, 0);
  // Only the hits of the drawn rows ever reach the page.
  const marked = app.callsOf('search_marks').map((call) => call.args.count as number);
  expect(Math.max(...marked)).toBeLessThan(200);
  const steps = await stepTimes(app, 20);
  report('search a million hits', { searchMs, stepMsMedian: steps[10], stepMsMax: steps[19] });
});

/** Milliseconds from Enter in the search field to the label naming the next hit, sorted. */
async function stepTimes(app: VeldraApp, count: number): Promise<number[]> {
  return app.page.evaluate(async (count) => {
    const field = document.querySelector<HTMLInputElement>('input[aria-label="Search"]')!;
    const label = document.querySelector('[data-testid="match-label"]')!;
    const times: number[] = [];
    for (let i = 0; i < count; i++) {
      const before = label.textContent;
      const changed = new Promise<void>((resolve) => {
        const observer = new MutationObserver(() => {
          if (label.textContent === before) return;
          observer.disconnect();
          resolve();
        });
        observer.observe(label, { childList: true, characterData: true, subtree: true });
      });
      const started = performance.now();
      field.dispatchEvent(new KeyboardEvent('keydown', { key: 'Enter', bubbles: true }));
      await changed;
      times.push(performance.now() - started);
    }
    return times.sort((a, b) => a - b);
  }, count);
}

function hexToRgb(hex: string): string {
  const value = parseInt(hex.trim().slice(1), 16);
  return `rgb(${(value >> 16) & 255}, ${(value >> 8) & 255}, ${value & 255})`;
}
