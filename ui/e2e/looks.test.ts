import type { Locator } from '@playwright/test';
import { openFruit } from './fixtures';
import { expect, test, writeCsv, type VeldraApp } from './harness';

/** A colour value (a theme variable, say) as the browser computes it. */
const colourOf = (app: VeldraApp, value: string) =>
  app.page.evaluate((v) => {
    const probe = document.createElement('i');
    probe.style.color = v;
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  }, value);

/** Whether the focused element sits inside `container`. */
const focusInside = (container: Locator) => container.evaluate((element) => element.contains(document.activeElement));

/** A visible focus ring: an outline or an inset ring of at least 2 px. */
const ringOf = (target: Locator) =>
  target.evaluate((element) => {
    const style = getComputedStyle(element);
    const outline = style.outlineStyle !== 'none' ? parseFloat(style.outlineWidth) : 0;
    const shadow = /(\d+(?:\.\d+)?)px( inset)?$/.exec(style.boxShadow.replace(/^rgba?\([^)]*\) /, ''));
    return Math.max(outline, style.boxShadow === 'none' ? 0 : parseFloat(shadow?.[1] ?? '0'));
  });

interface ModalCase {
  name: string;
  /** Puts the focus on the element that will open the dialog, and returns it. */
  opener(app: VeldraApp): Promise<Locator>;
  open(app: VeldraApp): Promise<Locator>;
}

const MODALS: ModalCase[] = [
  {
    name: 'statistics panel',
    opener: async (app) => {
      await app.cell(2, 1).click();
      return app.cell(2, 1);
    },
    open: async (app) => {
      await app.page.keyboard.press('Control+Shift+D');
      return app.page.getByRole('dialog', { name: 'Column Statistics' });
    },
  },
  {
    name: 'shortcuts overlay',
    opener: async (app) => {
      const help = app.page.getByRole('button', { name: 'Keyboard shortcuts' });
      await help.focus();
      return help;
    },
    open: async (app) => {
      await app.page.keyboard.press('Enter');
      return app.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    },
  },
  {
    name: 'save-changes dialog',
    opener: async (app) => {
      await app.editCell(3, 0, 'changed');
      await expect(app.cell(4, 0)).toBeFocused();
      return app.cell(4, 0);
    },
    open: async (app) => {
      await app.emit('close-requested', null);
      return app.page.getByRole('alertdialog', { name: 'Unsaved changes' });
    },
  },
];

test.describe('modal dialogs', () => {
  for (const modal of MODALS) {
    test(`the ${modal.name} keeps Tab inside, shows a focus ring and gives the focus back`, async ({ startApp, workDir }) => {
      const app = await startApp();
      await openFruit(app, workDir);
      const opener = await modal.opener(app);
      await expect(opener).toBeFocused();
      const dialog = await modal.open(app);
      await expect(dialog).toBeVisible();
      await expect.poll(() => focusInside(dialog)).toBe(true);
      for (const key of [...Array(8).fill('Tab'), ...Array(8).fill('Shift+Tab')]) {
        await app.page.keyboard.press(key);
        expect(await focusInside(dialog), `after ${key}`).toBe(true);
        const focused = app.page.locator('button:focus');
        if ((await focused.count()) > 0) expect(await ringOf(focused), 'focus ring').toBeGreaterThanOrEqual(2);
      }
      await app.page.keyboard.press('Escape');
      await expect(dialog).toBeHidden();
      await expect(opener).toBeFocused();
    });
  }

  test('the focused "Save" of the save-changes dialog shows its ring at once', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    await app.editCell(0, 0, 'x');
    await expect(app.cell(1, 0)).toBeFocused();
    await app.emit('close-requested', null);
    const save = app.page.getByRole('alertdialog').getByRole('button', { name: 'Save', exact: true });
    await expect(save).toBeFocused();
    expect(await ringOf(save)).toBeGreaterThanOrEqual(2);
  });
});

test.describe('column headers', () => {
  test('the name tooltip floats outside the table and moves no header', async ({ startApp, workDir }) => {
    const app = await startApp();
    const long = 'a column name far too long to fit into its header';
    await app.emit('open-file', writeCsv(workDir, 'long.csv', `${long},second,third\n1,2,3\n`));
    const second = app.header('second');
    await expect(second).toBeVisible();
    const before = await second.boundingBox();
    await app.header(long).locator('.name').hover();
    const tooltip = app.page.getByRole('tooltip');
    await expect(tooltip).toHaveText(long);
    expect(await tooltip.evaluate((element) => element.closest('table'))).toBeNull();
    expect(await second.boundingBox()).toEqual(before);
    await expect(app.page.getByRole('columnheader')).toHaveCount(5);
  });

  test('names start where their cells’ text starts; "+" sits beside the last header', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    for (const [name, col] of [['id', 0], ['fruit', 1], ['qty', 2]] as const) {
      const label = (await app.header(name).locator('.name').boundingBox())!;
      const cellTextLeft = await app.cell(0, col).evaluate((cell) => {
        const range = document.createRange();
        range.selectNodeContents(cell);
        return range.getBoundingClientRect().left;
      });
      expect(Math.abs(label.x - cellTextLeft), name).toBeLessThanOrEqual(1);
    }
    const last = (await app.header('qty').boundingBox())!;
    const add = (await app.page.getByRole('button', { name: 'Add column' }).boundingBox())!;
    expect(add.x - (last.x + last.width)).toBeGreaterThanOrEqual(0);
    expect(add.x - (last.x + last.width)).toBeLessThanOrEqual(8);
  });
});

test('the shortcuts overlay fits a 1100×700 window, one line per entry, descriptions lined up', async ({ startApp }) => {
  const app = await startApp();
  await app.page.keyboard.press('?');
  const overlay = app.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
  await expect(overlay).toBeVisible();
  const layout = await overlay.evaluate((dialog) => {
    const body = dialog.querySelector('.body')!;
    const lines = [...dialog.querySelectorAll('.description')].map((d) => {
      const r = d.getBoundingClientRect();
      return { left: Math.round(r.left), height: r.height, lineHeight: parseFloat(getComputedStyle(d).lineHeight) || 15 };
    });
    return { overflow: body.scrollHeight - body.clientHeight, lines };
  });
  expect(layout.overflow).toBeLessThanOrEqual(0);
  expect(layout.lines.filter((l) => l.height > l.lineHeight * 1.5)).toEqual([]);
  expect(new Set(layout.lines.map((l) => l.left)).size).toBe(2);
});

test.describe('looks of the column headers and the filter popover', () => {
  test('the filter popover: its own panel, accent-filled "Apply", small buttons', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    await app.header('fruit').hover();
    await app.header('fruit').getByRole('button', { name: 'Filter column', exact: true }).click();
    const popover = app.page.getByRole('dialog', { name: 'Filter fruit' });
    await expect(popover).toHaveCSS('background-color', await colourOf(app, 'var(--toolbar-bg)'));
    await expect(popover).toHaveCSS('border-radius', '8px');
    await expect(popover).toHaveCSS('box-shadow', `${await colourOf(app, 'var(--shadow)')} 0px 8px 24px 0px`);
    await expect(popover).toHaveCSS('z-index', '1000');
    for (const name of ['Clear', 'Apply']) {
      await expect(popover.getByRole('button', { name })).toHaveCSS('font-size', '11px');
      await expect(popover.getByRole('button', { name })).toHaveCSS('font-weight', '500');
    }
    const apply = popover.getByRole('button', { name: 'Apply' });
    await expect(apply).toHaveCSS('background-color', await colourOf(app, 'var(--accent)'));
    await expect(apply).toHaveCSS('color', await colourOf(app, 'var(--on-accent)'));
  });

  test('header paddings, resize, delete hover, drag and drop looks, the ghost and the column tooltip', async ({ startApp, workDir }) => {
    const app = await startApp();
    const long = 'a column name far too long to fit into its header and longer than its tooltip may be wide';
    await app.emit('open-file', writeCsv(workDir, 'looks.csv', `a,b,${long}\n1,2,3\n`));
    const a = app.header('a');
    await expect(a).toBeVisible();
    const muted = await colourOf(app, 'var(--accent-muted)');

    await expect(a.locator('.content')).toHaveCSS('padding-right', '20px');
    const handle = a.getByRole('separator', { name: 'Resize column' });
    const line = await handle.evaluate((element) => {
      const after = getComputedStyle(element, '::after');
      return parseFloat(after.height) / element.getBoundingClientRect().height;
    });
    expect(line).toBeCloseTo(0.6, 1);

    await a.hover();
    const del = a.getByRole('button', { name: 'Delete column', exact: true });
    await del.hover();
    await expect(del).toHaveCSS('background-color', await colourOf(app, 'var(--danger-muted)'));

    // Resizing tints the header.
    const box = (await handle.boundingBox())!;
    await app.page.mouse.move(box.x + 3, box.y + 10);
    await app.page.mouse.down();
    await app.page.mouse.move(box.x + 20, box.y + 10, { steps: 2 });
    await expect(a).toHaveCSS('background-color', muted);
    await app.page.mouse.up();

    // Moving: the dragged header fades, the gap's neighbours mark it, the ghost cuts its name.
    const source = (await app.header(long).boundingBox())!;
    const target = (await a.boundingBox())!;
    await app.page.mouse.move(source.x + 20, source.y + 10);
    await app.page.mouse.down();
    await app.page.mouse.move(target.x + 5, target.y + 10, { steps: 5 });
    await expect(app.page.getByTestId('drop-marker')).toBeVisible();
    await expect(app.header(long)).toHaveCSS('opacity', '0.3');
    await expect(app.header(long)).toHaveCSS('background-color', muted);
    await expect(a).toHaveCSS('box-shadow', `${muted} 2px 0px 0px 0px inset`);
    const ghost = app.page.getByTestId('drag-ghost');
    await expect(ghost).toHaveCSS('text-overflow', 'ellipsis');
    expect(await ghost.evaluate((element) => getComputedStyle(element).display)).not.toMatch(/flex|grid/);
    expect(await ghost.evaluate((element) => element.scrollWidth > element.clientWidth)).toBe(true);
    await expect(ghost).toHaveCSS('z-index', '10000');
    await expect(app.page.getByTestId('drop-marker')).toHaveCSS('z-index', '10001');
    await app.page.keyboard.press('Escape');
    await app.page.mouse.up();

    await app.header(long).locator('.name').hover();
    const tooltip = app.page.getByRole('tooltip');
    await expect(tooltip).toHaveCSS('padding', '4px 8px');
    expect((await tooltip.boundingBox())!.width).toBe(360);
    await expect(tooltip).toHaveCSS('z-index', '10002');
  });

  test('the add-column and "+ Add row" buttons have their sizes', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    const add = app.page.getByRole('button', { name: 'Add column' });
    await expect(add).toHaveCSS('height', '32px');
    await expect(add).toHaveCSS('font-size', '18px');
    const addRow = app.page.getByRole('button', { name: '+ Add row' });
    await expect(addRow).toHaveCSS('padding', '6px 16px');
    await expect(addRow).toHaveCSS('font-size', '12px');
  });
});
