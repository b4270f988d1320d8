import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { expect, test, writeCsv, type VeldraApp } from './harness';

/** A table of `rows` rows over columns a, b, c whose cells read "a0", "b0", "c0" and so on. */
function lettered(rows: number): string {
  const lines = ['a,b,c'];
  for (let i = 0; i < rows; i++) lines.push(`a${i},b${i},c${i}`);
  return `${lines.join('\n')}\n`;
}

async function open(app: VeldraApp, path: string, rows: number): Promise<void> {
  await app.emit('open-file', path);
  await expect(app.status).toContainText(`${rows} rows`);
  await expect(app.cell(0, 0)).toBeFocused();
}

/** The core's rows of the view, as `fetch_rows` gives them. */
async function coreRows(app: VeldraApp, start = 0, count = 100): Promise<string[][]> {
  return (await app.core<{ rows: string[][] }>('fetch_rows', { start, count })).rows;
}

function headerNames(app: VeldraApp): Promise<string[]> {
  return app.page.locator('th[data-col]').evaluateAll((ths) => ths.map((th) => th.getAttribute('aria-label') ?? ''));
}

/** Cells drawn with the selected or in-range look, as "row-col" keys. */
function selectedCells(app: VeldraApp): Promise<string[]> {
  return app.page.evaluate(() =>
    [...document.querySelectorAll('td.selected, td.in-range')].map((td) => td.getAttribute('data-cell')!),
  );
}

test.describe('selection and keys', () => {
  test('drag and Shift+click select rectangles; a move without the button ends the drag', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(10)), 10);
    const { mouse } = app.page;
    const center = async (row: number, col: number) => {
      const box = (await app.cell(row, col).boundingBox())!;
      return [box.x + box.width / 2, box.y + box.height / 2] as const;
    };
    await mouse.move(...(await center(1, 0)));
    await mouse.down();
    await mouse.move(...(await center(2, 1)), { steps: 4 });
    await mouse.move(...(await center(3, 1)), { steps: 4 });
    await mouse.up();
    expect((await selectedCells(app)).sort()).toEqual(['1-0', '1-1', '2-0', '2-1', '3-0', '3-1']);
    // Moving on without a button held changes nothing.
    await mouse.move(...(await center(6, 2)), { steps: 4 });
    expect(await selectedCells(app)).toHaveLength(6);

    await app.cell(4, 2).click();
    await app.cell(5, 0).click({ modifiers: ['Shift'] });
    expect((await selectedCells(app)).sort()).toEqual(['4-0', '4-1', '4-2', '5-0', '5-1', '5-2']);
    await app.cell(7, 1).click();
    expect(await selectedCells(app)).toEqual(['7-1']);
    await expect(app.cell(7, 1)).toBeFocused();
  });

  test('arrows clamp at the edges, Tab wraps, Shift extends, Shift+Space takes whole rows', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(4)), 4);
    const kb = app.page.keyboard;
    await kb.press('ArrowUp');
    await kb.press('ArrowLeft');
    await expect(app.cell(0, 0)).toBeFocused();
    await kb.press('Shift+Tab');
    await expect(app.cell(0, 2)).toBeFocused();
    await kb.press('Tab');
    await expect(app.cell(1, 0)).toBeFocused();
    await app.cell(3, 2).click();
    await kb.press('Tab');
    await expect(app.cell(3, 0)).toBeFocused();
    await kb.press('ArrowDown');
    await expect(app.cell(3, 0)).toBeFocused();

    await app.cell(0, 1).click();
    for (let i = 0; i < 2; i++) await kb.press('Shift+ArrowDown');
    await expect(app.cell(2, 1)).toBeFocused();
    expect((await selectedCells(app)).sort()).toEqual(['0-1', '1-1', '2-1']);
    await kb.press('Shift+Space');
    expect(await selectedCells(app)).toHaveLength(9);
    await kb.press('ControlOrMeta+a');
    expect(await selectedCells(app)).toHaveLength(12);
  });

  test('page keys move the cursor a page at a time and keep it in sight; Shift extends', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(500)), 500);
    const kb = app.page.keyboard;
    const focusedRow = () => app.page.evaluate(() => Number(document.activeElement?.getAttribute('data-cell')?.split('-')[0]));
    await kb.press('PageDown');
    await expect.poll(focusedRow).toBeGreaterThan(5);
    const onePage = await focusedRow();
    await expect(app.cell(onePage, 0)).toBeInViewport();
    await kb.press('PageDown');
    await expect(app.cell(2 * onePage, 0)).toBeFocused();
    await expect(app.cell(2 * onePage, 0)).toBeInViewport();
    await kb.press('Shift+PageUp');
    await expect(app.cell(onePage, 0)).toBeFocused();
    expect(await selectedCells(app)).toHaveLength(onePage + 1);
    await kb.press('PageUp');
    await kb.press('PageUp');
    await expect(app.cell(0, 0)).toBeFocused();
  });

  test('after the wheel scrolls the cursor out of the drawn rows, an arrow brings the keys back to it', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(500)), 500);
    await app.cell(2, 1).click();
    await app.page.mouse.wheel(0, 20_000);
    await expect(app.cell(2, 1)).toHaveCount(0);
    await app.page.keyboard.press('ArrowDown');
    await expect(app.cell(2, 1)).toBeFocused();
    await expect(app.cell(2, 1)).toBeInViewport();
    // A letter typed with no cell focused edits nothing.
    await app.page.mouse.wheel(0, 20_000);
    await expect(app.cell(2, 1)).toHaveCount(0);
    await app.page.keyboard.type('x');
    expect(app.callsOf('update_cell')).toEqual([]);
  });
});

test.describe('editing cells', () => {
  test('typing, Enter, Tab, Escape and Delete reach the core; unchanged text sends nothing', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(3)), 3);
    const kb = app.page.keyboard;
    await kb.type('new');
    await expect(app.editor).toHaveValue('new');
    await kb.press('Enter');
    await expect(app.cell(0, 0)).toHaveText('new');
    await expect(app.cell(1, 0)).toBeFocused();
    await expect(app.page).toHaveTitle('● t.csv — Veldra');

    await kb.press('F2');
    await expect(app.editor).toHaveValue('a1');
    await kb.press('End');
    await kb.type('+');
    await kb.press('Tab');
    await expect(app.cell(1, 1)).toBeFocused();
    await kb.press('Enter');
    await kb.type('zzz');
    await kb.press('Escape');
    await expect(app.cell(1, 1)).toHaveText('b1');
    await expect(app.cell(1, 1)).toBeFocused();

    // Enter on an unchanged text sends nothing; Delete clears even an empty cell.
    await kb.press('Enter');
    await kb.press('Enter');
    await app.cell(2, 2).click();
    await kb.press('Delete');
    await kb.press('Delete');
    await expect(app.cell(2, 2)).toHaveText('');
    await expect.poll(() => app.callsOf('update_cell').map((c) => c.args)).toEqual([
      { row: 0, col: 0, value: 'new' },
      { row: 1, col: 0, value: 'a1+' },
      { row: 2, col: 2, value: '' },
      { row: 2, col: 2, value: '' },
    ]);
    expect(await coreRows(app)).toEqual([
      ['new', 'b0', 'c0'],
      ['a1+', 'b1', 'c1'],
      ['a2', 'b2', ''],
    ]);
    await expect(app.page.getByRole('button', { name: 'Undo' })).toBeEnabled();
  });

  test('typing straight after a click keeps the editor: no late focus hand-over closes it', async ({ page, startApp, workDir }) => {
    await page.clock.install();
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(3)), 3);
    // Time stands still: a hand-over that waited on a timer would come only after the first key.
    await page.clock.pauseAt(new Date('2030-01-01T00:00:00Z'));
    await app.cell(1, 1).click();
    await app.page.keyboard.type('f');
    await page.clock.runFor(50);
    await app.page.keyboard.type('ast');
    await expect(app.editor).toHaveValue('fast');
    await app.page.keyboard.press('Enter');
    await page.clock.runFor(50);
    await expect(app.cell(2, 1)).toBeFocused();
    await expect.poll(() => app.callsOf('update_cell').map((c) => c.args)).toEqual([{ row: 1, col: 1, value: 'fast' }]);
  });

  test('an edit left open while the grid scrolls far away goes to the cell where it was typed', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(2000)), 2000);
    await app.cell(3, 1).dblclick();
    await app.page.keyboard.press('ControlOrMeta+A');
    await app.page.keyboard.type('kept');
    await app.scroller.evaluate((el) => (el.scrollTop = 28 * 1000));
    await expect(app.cell(1000, 1)).toHaveText('b1000');
    await expect.poll(() => app.callsOf('update_cell').map((c) => c.args)).toEqual([{ row: 3, col: 1, value: 'kept' }]);
    expect((await coreRows(app, 0, 5)).map((row) => row[1])).toEqual(['b0', 'b1', 'b2', 'kept', 'b4']);
  });

  test('Ctrl+S during an edit saves the edited text', async ({ startApp, workDir }) => {
    const path = writeCsv(workDir, 't.csv', lettered(2));
    const app = await startApp();
    await open(app, path, 2);
    await app.cell(1, 2).dblclick();
    await app.page.keyboard.press('ControlOrMeta+A');
    await app.page.keyboard.type('saved text');
    await app.page.keyboard.press('Control+s');
    await expect(app.page).toHaveTitle('t.csv — Veldra');
    expect(readFileSync(path, 'utf8')).toBe('a,b,c\na0,b0,c0\na1,b1,saved text\n');
    await expect(app.cell(1, 2)).toBeFocused();
  });

  test('rows: Ctrl+D duplicates, × deletes with a toast, + Add row appends', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(4)), 4);
    await app.cell(1, 0).click();
    await app.page.keyboard.press('Control+d');
    await expect(app.status).toContainText('5 rows');
    await expect(app.cell(2, 0)).toHaveText('a1');
    await expect(app.cell(3, 0)).toHaveText('a2');

    await app.page.getByRole('rowheader', { name: '4', exact: true }).hover();
    await app.page.getByRole('button', { name: 'Delete row 4' }).click();
    await expect(app.page.getByText('Row 4 deleted')).toBeVisible();
    await expect(app.status).toContainText('4 rows');
    await expect(app.cell(3, 0)).toHaveText('a3');
    // After the deletion, row 3 of the view is the former row 4.
    await app.editCell(3, 1, 'edited');
    await expect.poll(async () => (await coreRows(app))[3]).toEqual(['a3', 'edited', 'c3']);

    await app.page.getByRole('button', { name: '+ Add row' }).click();
    await expect(app.status).toContainText('5 rows');
    await expect(app.cell(4, 0)).toBeInViewport();
    expect(await coreRows(app)).toEqual([
      ['a0', 'b0', 'c0'],
      ['a1', 'b1', 'c1'],
      ['a1', 'b1', 'c1'],
      ['a3', 'edited', 'c3'],
      ['', '', ''],
    ]);
  });

  test('Ctrl+D on the bottom row of the viewport brings the copy into view and keeps the cursor in sight', async ({
    startApp,
    workDir,
  }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(200)), 200);
    // The last row drawn whole inside the grid's viewport.
    const bottom = await app.scroller.evaluate((scroller) => {
      const limit = scroller.getBoundingClientRect().top + scroller.clientHeight;
      const rows = [...scroller.querySelectorAll<HTMLElement>('td[data-cell$="-0"]')]
        .filter((td) => td.getBoundingClientRect().bottom <= limit)
        .map((td) => Number(td.dataset.cell!.split('-')[0]));
      return Math.max(...rows);
    });
    await app.cell(bottom, 1).click();
    await app.page.keyboard.press('Control+d');
    await expect(app.status).toContainText('201 rows');
    await expect(app.cell(bottom + 1, 0)).toHaveText(`a${bottom}`);
    await expect(app.cell(bottom + 1, 0)).toBeInViewport({ ratio: 1 });
    await expect(app.cell(bottom, 1)).toBeInViewport({ ratio: 1 });
    await expect(app.cell(bottom, 1)).toBeFocused();
  });

  test('a header is renamed trimmed; blank names change nothing', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(1)), 1);
    const rename = async (from: string, text: string) => {
      await app.header(from).getByRole('button').first().dblclick();
      const field = app.page.getByRole('textbox', { name: 'Column name' });
      await field.fill(text);
      await field.press('Enter');
      await expect(field).toBeHidden();
    };
    await rename('b', '   ');
    await rename('b', ' price ');
    await expect(app.header('price')).toBeVisible();
    expect(app.callsOf('update_header').map((c) => c.args)).toEqual([{ col: 1, value: 'price' }]);
    await expect(app.page).toHaveTitle('● t.csv — Veldra');
  });
});

test.describe('clipboard', () => {
  test('copy 3×2, cut, paste of a block that appends a row, and fill paste', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(4)), 4);
    const kb = app.page.keyboard;
    await app.cell(0, 0).click();
    await app.cell(2, 1).click({ modifiers: ['Shift'] });
    await kb.press('Control+c');
    await expect(app.status).toContainText('Copied 3×2');
    expect(app.clipboard.split(/\r?\n/)).toEqual(['a0\tb0', 'a1\tb1', 'a2\tb2']);

    // Cut from the bottom-right corner: the top-left cell is selected afterwards.
    await app.cell(1, 2).click();
    await app.cell(0, 1).click({ modifiers: ['Shift'] });
    await kb.press('Control+x');
    await expect(app.status).toContainText('Cut 2×2');
    expect(app.clipboard.split(/\r?\n/)).toEqual(['b0\tc0', 'b1\tc1']);
    await expect(app.cell(0, 1)).toHaveText('');
    expect(await selectedCells(app)).toEqual(['0-1']);

    // A two-row block pasted on the last row appends one row.
    app.clipboard = 'p\tq\nr\ts';
    await app.cell(3, 1).click();
    await kb.press('Control+v');
    await expect(app.status).toContainText('Pasted 2×2');
    await expect(app.status).toContainText('5 rows');
    expect((await selectedCells(app)).sort()).toEqual(['3-1', '3-2', '4-1', '4-2']);

    // One text fills every selected cell.
    app.clipboard = 'F';
    await app.cell(0, 0).click();
    await app.cell(1, 0).click({ modifiers: ['Shift'] });
    await kb.press('Control+v');
    await expect(app.status).toContainText('Pasted 2×1');
    expect(await coreRows(app)).toEqual([
      ['F', '', ''],
      ['F', '', ''],
      ['a2', 'b2', 'c2'],
      ['a3', 'p', 'q'],
      ['', 'r', 's'],
    ]);
    await expect(app.cell(4, 2)).toHaveText('s');

    // An empty clipboard pastes nothing; a single cell is "cell".
    app.clipboard = '';
    const before = await coreRows(app);
    await kb.press('Control+v');
    await app.cell(2, 2).click();
    await kb.press('Control+c');
    await expect(app.status).toContainText('Copied cell');
    expect(app.callsOf('paste_from_clipboard')).toHaveLength(3);
    expect(await coreRows(app)).toEqual(before);
    expect(app.clipboard).toBe('c2');
  });
});

test.describe('column headers', () => {
  test('sorting flips on the same column; a filter is applied and cleared in the popover', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', 'name,n\nbob,2\nada,10\ncy,1\n'), 3);
    const sortName = app.header('name').getByRole('button', { name: 'Sort column', exact: true });
    await app.header('name').hover();
    await sortName.click();
    await expect(app.header('name').getByRole('button', { name: 'Sorted A→Z (click for Z→A)', exact: true })).toBeVisible();
    await expect(app.cell(0, 0)).toHaveText('ada');
    await app.header('name').getByRole('button', { name: 'Sorted A→Z (click for Z→A)', exact: true }).click();
    await expect(app.cell(0, 0)).toHaveText('cy');
    await expect(app.header('name').getByRole('button', { name: 'Sorted Z→A (click for A→Z)', exact: true })).toBeVisible();
    expect(app.callsOf('sort_column').map((c) => c.args)).toEqual([
      { col: 0, ascending: true },
      { col: 0, ascending: false },
    ]);

    await app.header('n').hover();
    await app.header('n').getByRole('button', { name: 'Filter column', exact: true }).click();
    const popover = app.page.getByRole('dialog', { name: 'Filter n' });
    const value = popover.getByRole('textbox', { name: 'Filter value' });
    await expect(value).toBeFocused();
    // Contains with an empty value does nothing.
    await popover.getByRole('button', { name: 'Apply' }).click();
    await expect(popover).toBeVisible();
    await value.fill('1');
    await value.press('Enter');
    await expect(popover).toBeHidden();
    await expect(app.status).toContainText('2 of 3 rows');
    // Sorted Z→A the rows were cy, bob, ada; the view keeps their numbers in the whole table.
    await expect(app.page.getByRole('rowheader')).toHaveText(['1', '3']);
    await expect(app.cell(1, 0)).toHaveText('ada');

    // Reopened, the popover shows the filter; Clear shows every row again.
    await app.header('n').getByRole('button', { name: 'Edit filter', exact: true }).click();
    await expect(popover.getByRole('textbox', { name: 'Filter value' })).toHaveValue('1');
    await popover.getByRole('button', { name: 'Clear' }).click();
    await expect(app.status).toContainText('3 rows');
    await expect(app.status).not.toContainText('of');
  });

  test('the filter button’s tooltip gives way to its open popover and comes back when it closes', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(2)), 2);
    const filterB = app.header('b').getByRole('button', { name: /^(Filter column|Edit filter)$/ });
    const popover = app.page.getByRole('dialog', { name: 'Filter b' });
    await app.header('b').hover();
    await expect(filterB).toHaveAttribute('title', 'Filter column');
    await filterB.click();
    await expect(popover).toBeVisible();
    // The window shows a button's tooltip again at the pointer's next move, over the popover.
    await filterB.hover({ position: { x: 4, y: 4 } });
    await expect(filterB).not.toHaveAttribute('title');
    const value = popover.getByRole('textbox', { name: 'Filter value' });
    await value.fill('b');
    await value.press('Enter');
    await expect(popover).toBeHidden();
    await expect(filterB).toHaveAttribute('title', 'Edit filter');
  });

  test('a column moved by dragging follows with its sort arrow; Escape moves nothing', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(2)), 2);
    const { mouse } = app.page;
    const drag = async (from: string, to: string, finish: 'release' | 'escape') => {
      const source = (await app.header(from).boundingBox())!;
      const target = (await app.header(to).boundingBox())!;
      await mouse.move(source.x + 20, source.y + 10);
      await mouse.down();
      await mouse.move(target.x + target.width * 0.75, target.y + 10, { steps: 5 });
      await expect(app.page.getByTestId('drop-marker')).toBeVisible();
      if (finish === 'escape') await app.page.keyboard.press('Escape');
      await mouse.up();
      await expect(app.page.getByTestId('drop-marker')).toBeHidden();
    };
    await app.header('b').hover();
    await app.header('b').getByRole('button', { name: 'Sort column', exact: true }).click();
    await drag('a', 'c', 'escape');
    expect(app.callsOf('reorder_column')).toEqual([]);
    await expect.poll(() => headerNames(app)).toEqual(['a', 'b', 'c']);

    await drag('b', 'c', 'release');
    await expect.poll(() => app.callsOf('reorder_column').map((c) => c.args)).toEqual([{ from: 1, to: 2 }]);
    await expect.poll(() => headerNames(app)).toEqual(['a', 'c', 'b']);
    await expect(app.header('b').getByRole('button', { name: 'Sorted A→Z (click for Z→A)', exact: true })).toBeVisible();
    await expect(app.cell(0, 2)).toHaveText('b0');
    expect((await app.core<string[]>('add_column')).slice(0, 3)).toEqual(['a', 'c', 'b']);
  });

  test('resizing stops at 48 px; deleting the cursor column moves the cursor and shows a toast', async ({ startApp, workDir }) => {
    const app = await startApp();
    await open(app, writeCsv(workDir, 't.csv', lettered(2)), 2);
    const handle = app.header('a').getByRole('separator', { name: 'Resize column' });
    const width = async () => (await app.header('a').boundingBox())!.width;
    const dragBy = async (dx: number) => {
      const box = (await handle.boundingBox())!;
      await app.page.mouse.move(box.x + 3, box.y + 10);
      await app.page.mouse.down();
      await app.page.mouse.move(box.x + 3 + dx, box.y + 10, { steps: 5 });
      await app.page.mouse.up();
    };
    await dragBy(-400);
    await expect.poll(width).toBe(48);
    await dragBy(500);
    await expect.poll(width).toBe(548);

    await app.cell(0, 2).click();
    await app.header('c').hover();
    await app.header('c').getByRole('button', { name: 'Delete column', exact: true }).click();
    await expect(app.page.getByText("Column 'c' deleted")).toBeVisible();
    await expect(app.status).toContainText('2 columns');
    await app.cell(1, 0).click();
    await app.page.keyboard.press('ArrowRight');
    await expect(app.cell(1, 1)).toBeFocused();
    expect(await coreRows(app)).toEqual([
      ['a0', 'b0'],
      ['a1', 'b1'],
    ]);
    await app.page.getByRole('button', { name: 'Add column' }).click();
    await expect(app.status).toContainText('3 columns');
    await expect(app.cell(0, 2)).toHaveText('');
  });
});

test.describe('Ctrl and Cmd', () => {
  for (const { platform, redo, notRedo, corner } of [
    { platform: 'Linux x86_64', redo: 'Control+y', notRedo: 'Control+Shift+z', corner: 'Ctrl+D to duplicate row' },
    { platform: 'MacIntel', redo: 'Meta+Shift+z', notRedo: 'Meta+y', corner: '⌘D to duplicate row' },
  ]) {
    test(`redo keys and labels on ${platform}`, async ({ startApp, workDir }) => {
      const app = await startApp({ platform });
      await open(app, writeCsv(workDir, 't.csv', lettered(1)), 1);
      await expect(app.page.getByRole('columnheader', { name: '#' })).toHaveAttribute('title', corner);
      await app.editCell(0, 0, 'x');
      await expect.poll(() => app.callsOf('update_cell').length).toBe(1);
      // Both modifiers work everywhere.
      await app.page.keyboard.press('Meta+z');
      await expect(app.cell(0, 0)).toHaveText('a0');
      await app.cell(0, 1).click();
      await app.page.keyboard.press(notRedo);
      await app.page.keyboard.press('Control+c');
      await expect(app.status).toContainText('Copied cell');
      expect(app.callsOf('redo')).toEqual([]);
      await app.page.keyboard.press(redo);
      await expect(app.cell(0, 0)).toHaveText('x');
      expect(app.callsOf('redo')).toHaveLength(1);
    });
  }
});
