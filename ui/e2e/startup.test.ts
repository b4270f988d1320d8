import type { Page } from '@playwright/test';
import { expect, test, type VeldraApp } from './harness';

// The page's own script; the start-up script beside it is named boot-*.js.
const PAGE_SCRIPT = '**/assets/index-*.js';

/** Holds the page's script back until `release`, so a test sees the page as it is before it. */
async function holdPageScript(page: Page): Promise<() => void> {
  let release!: () => void;
  const held = new Promise<void>((resolve) => (release = resolve));
  await page.route(PAGE_SCRIPT, async (route) => {
    await held;
    await route.fallback();
  });
  return release;
}

/** Waits until the live page has replaced the prerendered picture. */
async function live(app: VeldraApp): Promise<void> {
  await expect(app.page.locator('html')).not.toHaveAttribute('data-welcome');
}

test('the welcome screen is in the served page, drawn before any script runs', async ({ startApp }) => {
  const app = await startApp({ loaded: false });
  await app.page.route('**/*.js', (route) => route.abort());
  await app.goto();
  const welcome = app.page.getByRole('region', { name: 'Welcome' });
  await expect(welcome).toBeVisible();
  await expect(welcome).toContainText('Drag and drop a CSV file');
  await expect(welcome).toContainText('or use New / Open above');
  for (const name of ['New', 'Open', 'Save', 'Save As…']) {
    await expect(app.page.getByRole('button', { name, exact: true })).toBeVisible();
  }
  await expect(app.status).toContainText('0 rows');
});

test.describe("the page's script is asked for", () => {
  const cases = [
    // Fetching and running it would otherwise hold that frame back.
    { name: "after the prerendered picture's first frame", fileAtStart: false, askedAfter: 'firstFrame' },
    // The file's rows matter more than the picture.
    { name: 'with a file on its way: as soon as the document is parsed', fileAtStart: true, askedAfter: 'parsed' },
  ] as const;
  for (const c of cases) {
    test(c.name, async ({ page, startApp }) => {
      await page.addInitScript(() => {
        requestAnimationFrame(() => ((window as unknown as { firstFrameAt: number }).firstFrameAt = performance.now()));
      });
      const app = await startApp({ loaded: false });
      await app.load(c.fileAtStart);
      await live(app);
      const times = await page.evaluate(() => {
        const [navigation] = performance.getEntriesByType('navigation') as PerformanceNavigationTiming[];
        return {
          parsed: navigation.domContentLoadedEventStart,
          parsedHandled: navigation.domContentLoadedEventEnd,
          firstFrame: (window as unknown as { firstFrameAt?: number }).firstFrameAt ?? NaN,
          requested: performance.getEntriesByType('resource').find((entry) => /\/index-[^/]*\.js$/.test(entry.name))?.startTime ?? NaN,
        };
      });
      expect(times.requested).toBeGreaterThan(times[c.askedAfter]);
      if (c.askedAfter === 'parsed') expect(times.requested).toBeLessThanOrEqual(times.parsedHandled);
    });
  }
});

test.describe('the live page takes over the prerendered picture', () => {
  const oneRecent = JSON.stringify([{ path: '/data/sales.csv', name: 'sales.csv' }]);
  const cases = [
    { name: 'in the dark theme', stored: {}, fileAtStart: false, welcomeFirst: true },
    { name: 'in the light theme', stored: { 'veldra-theme': 'light' }, fileAtStart: false, welcomeFirst: true },
    // The prerendered panel cannot list them: the panel waits for the live page.
    { name: 'with recent files', stored: { 'veldra.recentFiles': oneRecent }, fileAtStart: false, welcomeFirst: false },
    // The live page shows no panel before the file's rows.
    { name: 'with a file on its way', stored: {}, fileAtStart: true, welcomeFirst: false },
  ];
  for (const c of cases) {
    test(`${c.name}: the same picture, nothing twice`, async ({ page, startApp }) => {
      await page.addInitScript((items) => {
        for (const [key, value] of Object.entries(items)) localStorage.setItem(key, value);
      }, c.stored);
      const app = await startApp({ loaded: false });
      const release = await holdPageScript(page);
      const loading = app.load(c.fileAtStart);
      const welcome = page.getByRole('region', { name: 'Welcome' });
      const root = page.locator('html');
      await expect(root).toHaveAttribute('data-welcome', c.welcomeFirst ? 'now' : 'later');
      await expect(root).toHaveAttribute('data-theme', c.stored['veldra-theme'] ?? 'dark');
      await expect(welcome).toBeVisible({ visible: c.welcomeFirst });
      // Where the live page will differ, the content area is left out of the comparison.
      const shot = () => page.screenshot({ mask: c.welcomeFirst ? [] : [page.locator('main')] });
      const picture = await shot();

      release();
      await loading;
      await live(app);
      expect(await shot()).toEqual(picture);
      for (const part of ['header', 'main', 'footer']) await expect(page.locator(part)).toHaveCount(1);
      await expect(welcome).toHaveCount(c.fileAtStart ? 0 : 1);
      await expect(page.getByText('sales.csv')).toHaveCount('veldra.recentFiles' in c.stored ? 1 : 0);
    });
  }
});

test.describe('what is done to the picture before the page is live', () => {
  const cases = [
    { name: 'a click on New', act: (page: Page) => page.getByRole('button', { name: 'New', exact: true }).click() },
    { name: 'its shortcut', act: (page: Page) => page.keyboard.press('Control+N') },
  ];
  for (const c of cases) {
    test(`${c.name} is done once, when the page is live`, async ({ page, startApp }) => {
      const app = await startApp({ loaded: false });
      const release = await holdPageScript(page);
      const loading = app.load();
      await expect(page.getByRole('region', { name: 'Welcome' })).toBeVisible();
      await c.act(page);
      expect(app.callsOf('new_file')).toEqual([]);

      release();
      await loading;
      await expect(page.getByRole('columnheader').first()).toBeVisible();
      expect(app.callsOf('new_file')).toHaveLength(1);
      await expect(page.getByRole('region', { name: 'Welcome' })).toHaveCount(0);
    });
  }
});
