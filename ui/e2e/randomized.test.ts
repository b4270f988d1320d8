import { expect, test, writeCsv, type VeldraApp } from './harness';

/** A small seeded generator, so that a failing run can be replayed with its seed. */
function generator(seed: number) {
  let state = seed >>> 0;
  const next = () => {
    state = (state + 0x6d2b79f5) >>> 0;
    let t = state;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
  const int = (n: number) => Math.floor(next() * n);
  return { int, pick: <T>(items: T[]) => items[int(items.length)], text: () => `${'xyz'[int(3)]}${int(4)}` };
}

interface Shown {
  rows: Record<number, string[]>;
  viewCount: number;
}

/** What the grid shows: the drawn cells by view position, and the view count of the status bar. */
function shown(app: VeldraApp): Promise<Shown> {
  return app.page.evaluate(() => {
    const rows: Record<number, string[]> = {};
    for (const td of document.querySelectorAll<HTMLElement>('td[data-cell]')) {
      const [row, col] = td.dataset.cell!.split('-').map(Number);
      (rows[row] ??= [])[col] = td.textContent ?? '';
    }
    const status = document.querySelector('[data-testid="status-bar"]')!.textContent ?? '';
    const viewCount = Number(/(\d+)( of \d+)? rows/.exec(status)?.[1] ?? -1);
    return { rows, viewCount };
  });
}

/** Waits until every drawn row equals the core's row at that view position, and the counts agree. */
async function expectInStep(app: VeldraApp, step: string): Promise<string[][]> {
  let core: string[][] = [];
  await expect
    .poll(
      async () => {
        core = (await app.core<{ rows: string[][] }>('fetch_rows', { start: 0, count: 1000 })).rows;
        const grid = await shown(app);
        const mismatches = Object.entries(grid.rows).filter(
          ([row, cells]) => JSON.stringify(cells) !== JSON.stringify(core[Number(row)]),
        );
        return { shownMinusCore: grid.viewCount - core.length, mismatches };
      },
      { message: `after ${step}` },
    )
    .toEqual({ shownMinusCore: 0, mismatches: [] });
  return core;
}

test('a few hundred random actions never leave the grid different from the core', async ({ startApp, workDir }) => {
  test.setTimeout(300_000);
  const seed = Number(process.env.VELDRA_SEED ?? 20261215);
  const random = generator(seed);
  const lines = ['a,b,c,d'];
  for (let i = 0; i < 12; i++) lines.push(Array.from({ length: 4 }, () => random.text()).join(','));
  const app = await startApp();
  await app.emit('open-file', writeCsv(workDir, 'random.csv', `${lines.join('\n')}\n`));
  await expect(app.status).toContainText('12 rows');

  const { page } = app;
  let core = await expectInStep(app, 'opening');
  let filterColumn: number | null = null;
  const header = (col: number) => page.locator(`th[data-col="${col}"]`);
  const history: string[] = [];

  const actions: Record<string, (rows: number, cols: number) => Promise<void> | null> = {
    edit: (rows, cols) => (rows > 0 ? app.editCell(random.int(rows), random.int(cols), random.text()) : null),
    clear: (rows, cols) =>
      rows > 0
        ? (async () => {
            await app.cell(random.int(rows), random.int(cols)).click();
            await page.keyboard.press('Delete');
          })()
        : null,
    deleteRow: (rows) =>
      rows > 3
        ? (async () => {
            const number = page.locator('tr', { has: app.cell(random.int(rows), 0) }).getByRole('rowheader');
            await number.hover();
            await number.getByRole('button').click();
          })()
        : null,
    duplicateRow: (rows, cols) =>
      rows > 0 && rows < 25
        ? (async () => {
            await app.cell(random.int(rows), random.int(cols)).click();
            await page.keyboard.press('Control+d');
          })()
        : null,
    addRow: (rows) => (rows < 25 ? page.getByRole('button', { name: '+ Add row' }).click() : null),
    addColumn: (_, cols) => (cols < 6 ? page.getByRole('button', { name: 'Add column' }).click() : null),
    deleteColumn: (_, cols) =>
      cols > 2
        ? (async () => {
            const col = random.int(cols);
            await header(col).hover();
            await header(col).getByRole('button', { name: 'Delete column', exact: true }).click();
            filterColumn = null;
          })()
        : null,
    moveColumn: (_, cols) =>
      (async () => {
        const from = header(random.int(cols)).boundingBox();
        const to = header(random.int(cols)).boundingBox();
        const [a, b] = await Promise.all([from, to]);
        await page.mouse.move(a!.x + 10, a!.y + 10);
        await page.mouse.down();
        await page.mouse.move(b!.x + b!.width * random.int(2), b!.y + 10, { steps: 3 });
        await page.mouse.up();
        filterColumn = null;
      })(),
    undo: () => page.keyboard.press('Control+z'),
    redo: () => page.keyboard.press('Control+y'),
    sort: (_, cols) =>
      (async () => {
        const col = random.int(cols);
        await header(col).hover();
        await header(col).getByRole('button', { name: /^Sort/ }).click();
      })(),
    filter: (rows, cols) =>
      rows > 0
        ? (async () => {
            if (filterColumn !== null) {
              await header(filterColumn).getByRole('button', { name: 'Edit filter', exact: true }).click();
              await page.getByRole('button', { name: 'Clear', exact: true }).click();
              filterColumn = null;
              return;
            }
            const col = random.int(cols);
            await header(col).hover();
            await header(col).getByRole('button', { name: 'Filter column', exact: true }).click();
            await page.getByRole('textbox', { name: 'Filter value' }).fill('xyz'[random.int(3)]);
            await page.getByRole('button', { name: 'Apply', exact: true }).click();
            filterColumn = col;
          })()
        : null,
    paste: (rows, cols) =>
      rows > 0
        ? (async () => {
            const height = 1 + random.int(3);
            const width = 1 + random.int(2);
            app.clipboard = Array.from({ length: height }, () => Array.from({ length: width }, random.text).join('\t')).join('\n');
            await app.cell(random.int(rows), random.int(cols)).click();
            await page.keyboard.press('Control+v');
          })()
        : null,
    cut: (rows, cols) =>
      rows > 0
        ? (async () => {
            await app.cell(random.int(rows), random.int(cols)).click();
            await page.keyboard.press('Shift+ArrowRight');
            await page.keyboard.press('Control+x');
          })()
        : null,
  };
  const names = Object.keys(actions);

  for (let step = 0; step < 300; step++) {
    const rows = Math.min(core.length, 15);
    const cols = await page.locator('th[data-col]').count();
    const name = random.pick(names);
    const done = actions[name](rows, cols);
    if (!done) continue;
    history.push(name);
    await done;
    core = await expectInStep(app, `step ${step} (${history.slice(-5).join(', ')}; seed ${seed})`);
  }
  expect(history.length).toBeGreaterThan(200);
});
