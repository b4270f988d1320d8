import type { Page } from '@playwright/test';
import { idOf } from './data';
import { artifact, bigTable, expect, report, test, type VeldraApp } from './harness';

interface ShownRow {
  number: number;
  id: string;
}

/** The rows the user can see (under the sticky header, above the bottom edge), read from the page. */
function shownRows(page: Page): Promise<ShownRow[]> {
  return page.evaluate(() => {
    const scroller = document.querySelector('[data-testid="grid-scroller"]')!;
    const box = scroller.getBoundingClientRect();
    // The header cells stick to the top; the table head itself scrolls away with the table.
    const headerBottom = scroller.querySelector('thead th')!.getBoundingClientRect().bottom;
    return [...scroller.querySelectorAll('tbody tr')].flatMap((tr) => {
      const number = tr.querySelector('th');
      const rect = tr.getBoundingClientRect();
      if (!number || rect.bottom <= headerBottom || rect.top >= box.bottom) return [];
      return [{ number: Number(number.textContent), id: tr.querySelector('td')!.textContent ?? '' }];
    });
  });
}

/** Waits until every row in sight shows its own data: consecutive numbers and matching ids. */
async function expectRowsFilled(page: Page): Promise<ShownRow[]> {
  let rows: ShownRow[] = [];
  await expect
    .poll(async () => {
      rows = await shownRows(page);
      return rows.length > 0 && rows.every((row, i) => row.id === idOf(row.number - 1) && row.number === rows[0].number + i);
    })
    .toBe(true);
  return rows;
}

/** The grid's drawn rows must stay within the visible rows + 16. */
async function expectDrawnRowsBounded(app: VeldraApp): Promise<void> {
  const [drawn, height] = await Promise.all([
    app.rowNumbers().count(),
    app.scroller.evaluate((el) => el.clientHeight),
  ]);
  expect(drawn).toBeLessThanOrEqual(Math.ceil(height / 28) + 16);
}

/** Scrolls the grid and waits until the page has seen the scroll and drawn a frame after it. */
async function scrollToFraction(app: VeldraApp, fraction: number): Promise<void> {
  await app.scroller.evaluate(
    (el, f) =>
      new Promise<void>((resolve) => {
        const target = Math.round((el.scrollHeight - el.clientHeight) * f);
        const drawn = () => requestAnimationFrame(() => requestAnimationFrame(() => resolve()));
        if (Math.abs(el.scrollTop - target) < 1) return drawn();
        el.addEventListener('scroll', drawn, { once: true });
        el.scrollTop = target;
      }),
    fraction,
  );
}

const median = (values: number[]) => [...values].sort((a, b) => a - b)[Math.floor(values.length / 2)];
const percentile = (values: number[], p: number) =>
  [...values].sort((a, b) => a - b)[Math.min(values.length - 1, Math.floor(values.length * p))];

async function openBig(app: VeldraApp, name: 'million.csv' | 'ten-million.csv', rows: number): Promise<void> {
  await app.emit('open-file', bigTable(name));
  await expect(app.status).toContainText(`${rows} rows · 2 columns`, { timeout: 30_000 });
  await expectRowsFilled(app.page);
}

test.describe('a million rows', () => {
  test('the middle and the end are reached with only the chunks under the viewport fetched', async ({ startApp }) => {
    const app = await startApp();
    await openBig(app, 'million.csv', 1_000_000);
    await expectDrawnRowsBounded(app);

    const fetchesBefore = app.callsOf('fetch_rows').length;
    await scrollToFraction(app, 0.5);
    const middle = await expectRowsFilled(app.page);
    expect(Math.abs(middle[0].number - 500_000)).toBeLessThan(10_000);
    const fetched = app.callsOf('fetch_rows').slice(fetchesBefore);
    expect(fetched.length).toBeGreaterThanOrEqual(1);
    expect(fetched.length).toBeLessThanOrEqual(2);
    for (const { args } of fetched) expect(Math.abs(Number(args.start) - middle[0].number)).toBeLessThan(200);
    await expectDrawnRowsBounded(app);

    await scrollToFraction(app, 1);
    const end = await expectRowsFilled(app.page);
    expect(end.at(-1)!.number).toBe(1_000_000);
    await expect(app.page.getByRole('rowheader', { name: '1000000', exact: true })).toBeInViewport({ ratio: 1 });
    await expectDrawnRowsBounded(app);
    await app.page.screenshot({ path: artifact('million-end.png') });

    // A taller window is filled at once, without waiting for a scroll.
    await scrollToFraction(app, 0.25);
    await app.page.setViewportSize({ width: 1100, height: 1000 });
    await expect
      .poll(async () => (await shownRows(app.page)).length)
      .toBeGreaterThanOrEqual(Math.floor((1000 - 42 - 24 - 34) / 28));
    await expectRowsFilled(app.page);
    await expectDrawnRowsBounded(app);
  });

  test('five seconds of continuous scrolling: frame times, and the drawn rows stay bounded', async ({ startApp }) => {
    test.setTimeout(90_000);
    const app = await startApp();
    await openBig(app, 'million.csv', 1_000_000);
    const result = await app.scroller.evaluate(
      (el) =>
        new Promise<{ frames: number[]; maxDrawn: number; height: number }>((resolve) => {
          const frames: number[] = [];
          let maxDrawn = 0;
          let last = 0;
          const start = performance.now();
          const step = (now: number) => {
            if (last) frames.push(now - last);
            last = now;
            maxDrawn = Math.max(maxDrawn, el.querySelectorAll('tbody th').length);
            if (now - start > 5000) return resolve({ frames, maxDrawn, height: el.clientHeight });
            el.scrollTop += 40;
            requestAnimationFrame(step);
          };
          requestAnimationFrame(step);
        }),
    );
    expect(result.maxDrawn).toBeLessThanOrEqual(Math.ceil(result.height / 28) + 16);
    report('scroll 1M rows for 5 s', {
      frames: result.frames.length,
      medianFrameMs: Number(median(result.frames).toFixed(2)),
      p95FrameMs: Number(percentile(result.frames, 0.95).toFixed(2)),
      maxDrawnRows: result.maxDrawn,
    });
    await expectRowsFilled(app.page);
  });
});

test.describe('ten million rows', () => {
  test('the last row is reachable; jumps show their rows quickly', async ({ startApp }) => {
    test.setTimeout(120_000);
    const app = await startApp();
    await app.emit('open-file', bigTable('ten-million.csv'));
    // Opening takes seconds: the status bar names the work meanwhile, then lets it go.
    const busy = app.page.getByRole('progressbar', { name: 'Opening ten-million.csv…' });
    await expect(busy).toBeVisible();
    await expect(app.status).toContainText('10000000 rows · 2 columns', { timeout: 60_000 });
    await expect(busy).toBeHidden();

    const latencies: number[] = [];
    for (const fraction of [1, 0.8, 0.6, 0.4, 0.2, 0.9, 0.7]) {
      await scrollToFraction(app, 0);
      await expectRowsFilled(app.page);
      latencies.push(
        await app.scroller.evaluate(
          (el, f) =>
            new Promise<number>((resolve) => {
              const start = performance.now();
              el.scrollTop = (el.scrollHeight - el.clientHeight) * f;
              const check = () => {
                const cells = [...el.querySelectorAll<HTMLElement>('tbody td[data-cell$="-0"]')];
                const box = el.getBoundingClientRect();
                const inSight = cells.filter((c) => c.getBoundingClientRect().top < box.bottom && c.getBoundingClientRect().bottom > box.top + 34);
                if (inSight.length > 0 && inSight.every((c) => c.textContent !== '')) resolve(performance.now() - start);
                else requestAnimationFrame(check);
              };
              requestAnimationFrame(check);
            }),
          fraction,
        ),
      );
      await expectRowsFilled(app.page);
      await expectDrawnRowsBounded(app);
    }
    report('jump from the top in 10M rows', {
      jumps: latencies.length,
      medianMs: Number(median(latencies).toFixed(1)),
      maxMs: Number(Math.max(...latencies).toFixed(1)),
    });

    await scrollToFraction(app, 1);
    const end = await expectRowsFilled(app.page);
    expect(end.at(-1)).toEqual({ number: 10_000_000, id: idOf(9_999_999) });
    const lastNumber = app.page.getByRole('rowheader', { name: '10000000', exact: true });
    await expect(lastNumber).toBeInViewport({ ratio: 1 });
    // The eight-digit number is shown whole, not cut by its column.
    expect(await lastNumber.evaluate((el) => el.scrollWidth <= el.clientWidth)).toBe(true);

    // The toolbar's jumps land on the first and the last row, focused and in view.
    await app.page.getByRole('button', { name: 'Go to first row' }).click();
    await expect(app.cell(0, 0)).toBeFocused();
    await app.page.getByRole('button', { name: 'Go to last row' }).click();
    await expect(app.cell(9_999_999, 0)).toBeFocused();
    await expect(app.cell(9_999_999, 0)).toHaveText(idOf(9_999_999));
    await expect(app.cell(9_999_999, 0)).toBeInViewport({ ratio: 1 });

    // Wheel steps move by their own distance, not by the compression factor.
    await scrollToFraction(app, 0.5);
    const before = (await expectRowsFilled(app.page))[0].number;
    await app.scroller.hover();
    await app.page.mouse.wheel(0, 280);
    await expect.poll(async () => (await shownRows(app.page))[0]?.number).toBe(before + 10);
    await expectRowsFilled(app.page);
    await app.page.screenshot({ path: artifact('ten-million-wheel.png') });

    // So do page keys: one page of about 21 rows, not 21 rows times the compression.
    const top = (await shownRows(app.page))[0].number;
    await app.cell(top + 1, 0).click();
    await app.page.keyboard.press('PageDown');
    await expect.poll(async () => (await shownRows(app.page))[0]?.number).toBeGreaterThan(top + 15);
    const paged = (await expectRowsFilled(app.page))[0].number;
    expect(paged).toBeLessThan(top + 25);
    // Arrow keys on the grid itself scroll by 40 px each: seven of them by ten rows.
    await app.scroller.focus();
    for (let i = 0; i < 7; i++) await app.page.keyboard.press('ArrowDown');
    await expect.poll(async () => (await shownRows(app.page))[0]?.number).toBe(paged + 10);
  });
});
