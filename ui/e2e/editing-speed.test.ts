import { bigTable, expect, report, test, writeCsv, type VeldraApp } from './harness';

/** A condition on the page: a cell's text, the focused cell, or text in the status bar. */
type Condition = { cell: string; text: string } | { focused: string } | { status: string };

/**
 * Starts timing at the next key press of `key`; `timings` then resolves, checked frame by frame,
 * with the milliseconds until each named condition first held.
 */
async function timeFromKey(app: VeldraApp, key: string, conditions: Record<string, Condition>): Promise<void> {
  await app.page.evaluate(
    ([key, conditions]) => {
      const holds = (c: Condition) =>
        'cell' in c
          ? document.querySelector(`[data-cell="${c.cell}"]`)?.firstChild?.textContent === c.text
          : 'focused' in c
            ? document.activeElement?.getAttribute('data-cell') === c.focused
            : (document.querySelector('[data-testid="status-bar"]')?.textContent ?? '').includes(c.status);
      const found: Record<string, number> = {};
      (window as unknown as { __timings: Promise<Record<string, number>> }).__timings = new Promise((resolve) => {
        const onKeydown = (event: KeyboardEvent) => {
            if (event.key !== key) return;
            window.removeEventListener('keydown', onKeydown, true);
            const start = performance.now();
            const check = () => {
              for (const [name, condition] of Object.entries(conditions)) {
                if (found[name] === undefined && holds(condition)) found[name] = performance.now() - start;
              }
              if (Object.keys(found).length === Object.keys(conditions).length) resolve(found);
              else requestAnimationFrame(check);
            };
            setTimeout(check);
        };
        window.addEventListener('keydown', onKeydown, true);
      });
    },
    [key, conditions] as const,
  );
}

const timings = (app: VeldraApp) =>
  app.page.evaluate(() => (window as unknown as { __timings: Promise<Record<string, number>> }).__timings);

test('typing into a cell of ten million rows: the text and the next cell come at once', async ({ startApp }) => {
  test.setTimeout(120_000);
  const app = await startApp();
  await app.emit('open-file', bigTable('ten-million.csv'));
  await expect(app.status).toContainText('10000000 rows', { timeout: 60_000 });
  await app.page.getByRole('button', { name: 'Go to last row' }).click();
  const row = 9_999_990;
  await app.cell(row, 1).click();
  await app.page.keyboard.type('edited');
  await timeFromKey(app, 'Enter', {
    textShown: { cell: `${row}-1`, text: 'edited' },
    nextFocused: { focused: `${row + 1}-1` },
  });
  await app.page.keyboard.press('Enter');
  const figures = await timings(app);
  await expect(app.cell(row + 1, 1)).toBeFocused();
  await expect.poll(() => app.callsOf('update_cell').map((c) => c.args)).toEqual([{ row, col: 1, value: 'edited' }]);
  report('type and Enter in 10M rows', {
    textShownMs: Number(figures.textShown.toFixed(1)),
    nextFocusedMs: Number(figures.nextFocused.toFixed(1)),
  });
});

test('pasting a block of 10,000 × 10 from the clipboard', async ({ startApp, workDir }) => {
  test.setTimeout(120_000);
  const header = Array.from({ length: 10 }, (_, c) => `c${c}`).join(',');
  const body = Array.from({ length: 20_000 }, (_, r) => Array.from({ length: 10 }, (_, c) => `${r}.${c}`).join(',')).join('\n');
  const app = await startApp();
  await app.emit('open-file', writeCsv(workDir, 'wide.csv', `${header}\n${body}\n`));
  await expect(app.status).toContainText('20000 rows');
  app.clipboard = Array.from({ length: 10_000 }, (_, r) => Array.from({ length: 10 }, (_, c) => `p${r}-${c}`).join('\t')).join('\n');
  await app.cell(0, 0).click();
  await timeFromKey(app, 'v', {
    gridUpdated: { cell: '0-9', text: 'p0-9' },
    statusShown: { status: 'Pasted 10000×10' },
  });
  await app.page.keyboard.press('Control+v');
  const figures = await timings(app);
  await expect(app.status).toContainText('Pasted 10000×10');
  const core = await app.core<{ rows: string[][] }>('fetch_rows', { start: 9_999, count: 2 });
  expect(core.rows).toEqual([
    Array.from({ length: 10 }, (_, c) => `p9999-${c}`),
    Array.from({ length: 10 }, (_, c) => `10000.${c}`),
  ]);
  report('paste 10,000 x 10', {
    gridUpdatedMs: Number(figures.gridUpdated.toFixed(1)),
    statusShownMs: Number(figures.statusShown.toFixed(1)),
  });
});
