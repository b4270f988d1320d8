import { filterContains } from './fixtures';
import { bigTable, expect, test, writeCsv, type VeldraApp } from './harness';

/** A table of `rows` rows over columns a, b, c whose cells read "a0", "b0", "c0" and so on. */
function lettered(rows: number): string {
  const lines = ['a,b,c'];
  for (let i = 0; i < rows; i++) lines.push(`a${i},b${i},c${i}`);
  return `${lines.join('\n')}\n`;
}

async function openLettered(app: VeldraApp, dir: string, rows = 10): Promise<void> {
  await app.emit('open-file', writeCsv(dir, 'letters.csv', lettered(rows)));
  await expect(app.cell(0, 0)).toBeFocused();
}

/** The "row-col" of the cell that has the keyboard focus, or what has it instead. */
function focusedCell(app: VeldraApp): Promise<string> {
  return app.page.evaluate(() => {
    const focused = document.activeElement;
    return focused?.getAttribute('data-cell') ?? `${focused?.tagName.toLowerCase()}`;
  });
}

const dirty = (app: VeldraApp) => app.page.evaluate(() => document.title.startsWith('●'));

test.describe('a key on a selected cell', () => {
  const overlay = (app: VeldraApp) => app.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
  const cases = [
    { name: '"?" shows the shortcuts and leaves the cell alone', key: '?', overlay: true, text: 'b1', dirty: false },
    { name: 'Alt+a types nothing', key: 'Alt+a', overlay: false, text: 'b1', dirty: false },
    { name: 'Ctrl+b types nothing', key: 'Control+b', overlay: false, text: 'b1', dirty: false },
    { name: 'F3 types nothing', key: 'F3', overlay: false, text: 'b1', dirty: false },
    { name: 'a letter replaces the text', key: 'x', overlay: false, text: 'x', dirty: true },
    { name: 'a digit replaces the text', key: '7', overlay: false, text: '7', dirty: true },
  ];
  for (const c of cases) {
    test(c.name, async ({ startApp, workDir }) => {
      const app = await startApp();
      await openLettered(app, workDir);
      await app.cell(1, 1).click();
      await app.page.keyboard.press(c.key);
      if (c.overlay) {
        await expect(overlay(app)).toBeVisible();
        await app.page.keyboard.press('Escape');
        await expect(overlay(app)).toHaveCount(0);
      }
      // The next click elsewhere closes whatever the key left open.
      await app.cell(3, 2).click();
      await expect(app.cell(1, 1)).toHaveText(c.text);
      expect(await dirty(app)).toBe(c.dirty);
      expect(app.callsOf('update_cell')).toHaveLength(c.dirty ? 1 : 0);
    });
  }
});

test('keys never scroll a compressed grid by themselves, nor from an editor or a field', async ({ startApp }) => {
  const app = await startApp();
  await app.emit('open-file', bigTable('million.csv'));
  await expect(app.cell(0, 0)).toBeFocused({ timeout: 30_000 });
  const scrollTop = () => app.scroller.evaluate((element) => element.scrollTop);
  const press = async (keys: string[]) => {
    for (const key of keys) await app.page.keyboard.press(key);
  };
  const cases: { name: string; start: () => Promise<void>; keys: string[]; after: () => Promise<void> }[] = [
    {
      name: 'ArrowDown on a cell moves the cursor only',
      start: () => app.cell(0, 0).click(),
      keys: Array(5).fill('ArrowDown'),
      after: async () => expect(app.cell(5, 0)).toBeFocused(),
    },
    {
      name: 'ArrowUp back to the top moves the cursor only',
      start: () => app.cell(5, 0).click(),
      keys: Array(5).fill('ArrowUp'),
      after: async () => expect(app.cell(0, 0)).toBeFocused(),
    },
    {
      name: 'End and Home on a cell go along its row only',
      start: () => app.cell(3, 1).click(),
      keys: ['End', 'Home'],
      after: async () => expect(app.cell(3, 0)).toBeFocused(),
    },
    {
      name: 'arrows and page keys in the cell editor',
      start: () => app.cell(2, 1).dblclick(),
      keys: ['ArrowDown', 'ArrowDown', 'PageDown', 'ArrowUp', 'PageUp'],
      after: async () => {
        await expect(app.editor).toBeVisible();
        await app.page.keyboard.press('Escape');
      },
    },
    {
      name: 'arrows and page keys in the header editor',
      start: async () => {
        await app.header('id').locator('.content').dblclick();
        await expect(app.page.getByRole('textbox', { name: 'Column name' })).toBeFocused();
      },
      keys: ['ArrowDown', 'PageDown', 'ArrowUp'],
      after: () => app.page.keyboard.press('Escape'),
    },
    {
      name: 'arrows and page keys in the filter field',
      start: async () => {
        await app.header('id').hover();
        await app.header('id').getByRole('button', { name: 'Filter column', exact: true }).click();
        await app.page.getByRole('textbox', { name: 'Filter value' }).focus();
      },
      keys: ['ArrowDown', 'PageDown', 'ArrowUp'],
      after: () => app.page.keyboard.press('Escape'),
    },
  ];
  for (const c of cases) {
    await test.step(c.name, async () => {
      await c.start();
      const before = await scrollTop();
      await press(c.keys);
      await c.after();
      expect(await scrollTop()).toBe(before);
    });
  }
});

test('the keyboard comes back to a cell after the overlay, a row deletion, an added row and the toast’s Undo', async ({
  startApp,
  workDir,
}) => {
  const app = await startApp();
  await openLettered(app, workDir);
  const deleteRow = async (row: number) => {
    await app.rowNumbers().nth(row).hover();
    await app.page.getByRole('button', { name: `Delete row ${row + 1}` }).click();
  };
  const cases: { name: string; act: () => Promise<void>; focused: string }[] = [
    {
      name: 'Escape on the shortcuts overlay',
      act: async () => {
        await app.page.keyboard.press('?');
        await expect(app.page.getByRole('dialog', { name: 'Keyboard shortcuts' })).toBeVisible();
        await app.page.keyboard.press('Escape');
      },
      focused: '2-1',
    },
    { name: 'the row’s ×', act: () => deleteRow(4), focused: '2-1' },
    {
      name: 'the toast’s Undo',
      act: () => app.page.getByRole('status').filter({ hasText: 'deleted' }).getByRole('button', { name: 'Undo' }).click(),
      focused: '2-1',
    },
    { name: '+ Add row', act: () => app.page.getByRole('button', { name: '+ Add row' }).click(), focused: '10-1' },
  ];
  for (const c of cases) {
    await test.step(c.name, async () => {
      await app.cell(2, 1).click();
      await c.act();
      await expect.poll(() => focusedCell(app)).toBe(c.focused);
    });
  }
  // The next key works: Ctrl+C copies the added row's cell.
  await app.page.keyboard.press('Control+c');
  await expect(app.status).toContainText('Copied cell');
});

test('after a filter hid the selection, the first arrow key shows the cursor where the keys are', async ({ startApp, workDir }) => {
  const app = await startApp();
  await openLettered(app, workDir);
  await app.cell(3, 1).click();
  await filterContains(app, 'b', 'b');
  await expect(app.status).toContainText('10 of 10 rows');
  await expect(app.page.locator('td.selected')).toHaveCount(0);
  await app.page.keyboard.press('ArrowDown');
  await expect.poll(() => focusedCell(app)).toBe('3-1');
  await expect(app.cell(3, 1)).toHaveClass(/\bselected\b/);
  // The cell the user sees marked is the one that takes the next key.
  await app.page.keyboard.press('Delete');
  await expect.poll(() => app.callsOf('update_cell').map((c) => c.args)).toEqual([{ row: 3, col: 1, value: '' }]);
});

test.describe('a key on a cell whose selection a change of the rows hid', () => {
  const cases: { name: string; act: (app: VeldraApp) => Promise<void>; focused: string }[] = [
    {
      name: 'after a sort',
      act: async (app) => {
        await app.header('a').hover();
        await app.header('a').getByRole('button', { name: 'Sort column', exact: true }).click();
        await app.header('a').getByRole('button', { name: /^Sorted A→Z/ }).click();
        await expect(app.cell(2, 1)).toHaveText('b7');
      },
      focused: '2-1',
    },
    {
      name: 'after an undo',
      act: async (app) => {
        await app.editCell(2, 1, 'typed');
        await expect(app.cell(3, 1)).toBeFocused();
        await app.page.keyboard.press('Control+z');
        await expect(app.cell(2, 1)).toHaveText('b2');
      },
      focused: '3-1',
    },
    {
      name: 'after Ctrl+D',
      act: async (app) => {
        await app.page.keyboard.press('Control+d');
        await expect(app.status).toContainText('11 rows');
      },
      focused: '2-1',
    },
  ];
  for (const c of cases) {
    test(`${c.name}, a first Delete only marks the cell again; the next one clears it`, async ({ startApp, workDir }) => {
      const app = await startApp();
      await openLettered(app, workDir);
      await app.cell(2, 1).click();
      await c.act(app);
      await expect.poll(() => focusedCell(app)).toBe(c.focused);
      const edits = app.callsOf('update_cell').length;
      await expect(app.page.locator('td.selected')).toHaveCount(0);
      await app.page.keyboard.press('Delete');
      await expect(app.page.locator(`[data-cell="${c.focused}"]`)).toHaveClass(/\bselected\b/);
      expect(app.callsOf('update_cell')).toHaveLength(edits);
      await app.page.keyboard.press('Delete');
      await expect(app.page.locator(`[data-cell="${c.focused}"]`)).toHaveText('');
    });
  }
});

test.describe('line breaks in an edit', () => {
  const cases = [
    {
      name: 'a cell keeps its CR LF and LF breaks',
      open: (app: VeldraApp) => app.cell(0, 0).press('Enter'),
      keys: ['Control+End', 'X', 'Enter'],
      command: 'update_cell',
      sent: 'line1\nline2\r\nline3X',
    },
    {
      name: 'Shift+Enter and Alt+Enter add breaks to a cell',
      open: (app: VeldraApp) => app.cell(0, 0).press('Enter'),
      keys: ['Control+End', 'Shift+Enter', 'Y', 'Alt+Enter', 'Z', 'Enter'],
      command: 'update_cell',
      sent: 'line1\nline2\r\nline3\nY\nZ',
    },
    {
      name: 'a column name keeps its breaks',
      open: (app: VeldraApp) => app.page.locator('th[data-col="0"] .content').dblclick(),
      keys: ['Control+End', 'X', 'Enter'],
      command: 'update_header',
      sent: 'na\r\nmeX',
    },
  ];
  for (const c of cases) {
    test(c.name, async ({ startApp, workDir }) => {
      const app = await startApp();
      await app.emit('open-file', writeCsv(workDir, 'notes.csv', '"na\r\nme",b\n"line1\nline2\r\nline3",x\n'));
      await expect(app.cell(0, 1)).toHaveText('x');
      await c.open(app);
      for (const key of c.keys) await app.page.keyboard.press(key);
      await expect.poll(() => app.callsOf(c.command).map((call) => call.args.value)).toEqual([c.sent]);
    });
  }
});
