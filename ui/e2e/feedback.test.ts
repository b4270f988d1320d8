import type { Page } from '@playwright/test';
import { openFruit } from './fixtures';
import { expect, test, type VeldraApp } from './harness';

/** The label-and-value pairs the panel shows, in order. */
function pairs(app: VeldraApp) {
  return app.page.getByRole('dialog', { name: 'Column Statistics' }).locator('dl > div').allInnerTexts();
}

test.describe('statistics panel', () => {
  test('without a document it only says to open a file', async ({ startApp }) => {
    const app = await startApp();
    await app.page.keyboard.press('Control+Shift+D');
    await expect(app.status).toContainText('Open a file to see statistics');
    await expect(app.page.getByRole('dialog')).toHaveCount(0);
    expect(app.callsOf('describe_column')).toEqual([]);
  });

  test('shows text and numeric statistics, switching columns with the picker', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    await app.page.getByRole('button', { name: 'Column statistics' }).click();
    const panel = app.page.getByRole('dialog', { name: 'Column Statistics' });
    await expect(panel).toBeVisible();
    await expect(app.page.getByTestId('stats-scope')).toHaveText('whole column');
    const picker = panel.getByRole('combobox', { name: 'Choose column' });
    await expect(picker.locator('option')).toHaveText(['id', 'fruit', 'qty']);

    await picker.selectOption('fruit');
    const kind = app.page.getByTestId('stats-kind');
    await expect(kind).toHaveText('text');
    await expect(kind).toHaveCSS('text-transform', 'uppercase');
    expect(await pairs(app)).toEqual(['Count\n40', 'Missing\n0', 'Unique\n3']);
    await expect(panel.getByRole('listitem')).toHaveText(['pear 23', 'Apple 9', 'apple 8']);

    await picker.selectOption('qty');
    await expect(kind).toHaveText('numeric');
    await expect
      .poll(() => pairs(app))
      .toEqual([
        'Count\n40',
        'Missing\n0',
        'Mean\n19.5',
        'Median\n19.5',
        'Std Dev\n11.6905',
        'Min\n0',
        'Max\n39',
        'Sum\n780',
      ]);
    expect(app.callsOf('describe_column').map((call) => call.args)).toEqual([
      { col: 0, startRow: null, endRow: null },
      { col: 1, startRow: null, endRow: null },
      { col: 2, startRow: null, endRow: null },
    ]);

    // Page-wide shortcuts are off while it is shown; a click inside keeps it, Escape closes it.
    await app.page.keyboard.press('Control+f');
    await expect(app.page.getByRole('search')).toHaveCount(0);
    await panel.getByText('Missing').click();
    await expect(panel).toBeVisible();
    await app.page.keyboard.press('Escape');
    await expect(panel).toBeHidden();

    await app.page.keyboard.press('Control+Shift+D');
    await expect(panel).toBeVisible();
    await app.page.mouse.click(10, 690);
    await expect(panel).toBeHidden();
  });
});

/**
 * Starts the page with its clock standing still unless the test moves it, and drops a file that
 * is not CSV, so that the status bar shows an error from time zero.
 */
async function startWithUnsupportedDrop(page: Page, startApp: () => Promise<VeldraApp>) {
  await page.clock.install();
  const app = await startApp();
  await page.clock.pauseAt(new Date('2030-01-01T00:00:00Z'));
  const message = app.status.getByRole('status');
  await app.emit('drag-drop', { paths: ['/tmp/a.txt'], x: 1, y: 1 });
  await expect(message).toHaveText('⚠ Unsupported file — drop a .csv file');
  return { app, message };
}

test.describe('status bar messages', () => {
  test('an error hides the status message, which shows again for the rest of its time', async ({ page, startApp }) => {
    const { app, message } = await startWithUnsupportedDrop(page, startApp);
    await page.clock.runFor(3000);
    await app.page.keyboard.press('Control+Shift+D');
    await page.clock.runFor(1999);
    await expect(message).toHaveText('⚠ Unsupported file — drop a .csv file');
    await page.clock.runFor(1);
    await expect(message).toHaveText('Open a file to see statistics');
    await page.clock.runFor(999);
    await expect(message).toHaveText('Open a file to see statistics');
    await page.clock.runFor(1);
    await expect(message).toHaveText('');
  });

  test('a second error replaces the first and stays a full 5 seconds', async ({ page, startApp, workDir }) => {
    const { app, message } = await startWithUnsupportedDrop(page, startApp);
    await page.clock.runFor(4000);
    await app.emit('open-file', `${workDir}/missing.csv`);
    await expect(message).toContainText('⚠ IO error');
    await page.clock.runFor(4999);
    await expect(message).toContainText('⚠ IO error');
    await page.clock.runFor(1);
    await expect(message).toHaveText('');
  });

  test('shows the size, with the search count while there are hits', async ({ startApp, workDir }) => {
    const app = await startApp();
    await openFruit(app, workDir);
    await expect(app.status).toHaveText(/^40 rows · 3 columns.*UTF-8$/);
    await app.page.keyboard.press('Control+f');
    await app.page.getByRole('textbox', { name: 'Search' }).fill('pear');
    await expect(app.status).toContainText('· 1 / 23 matches');
  });
});

test.describe('shortcuts overlay', () => {
  for (const [platform, redo] of [
    ['MacIntel', ['⌘', 'Shift', 'Z']],
    ['Linux x86_64', ['Ctrl', 'Y']],
  ] as const) {
    test(`lists Redo as ${redo.join(' ')} on ${platform}`, async ({ page, startApp }) => {
      await page.addInitScript((name) => Object.defineProperty(navigator, 'platform', { get: () => name }), platform);
      const app = await startApp();
      await app.page.keyboard.press('?');
      const overlay = app.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
      await expect(overlay.getByRole('heading', { name: 'Keyboard Shortcuts' })).toBeVisible();
      const row = overlay.getByRole('listitem').filter({ hasText: /Redo$/ });
      await expect(row.locator('kbd')).toHaveText([...redo]);
      await app.page.keyboard.press('Escape');
      await expect(overlay).toBeHidden();
      await app.page.getByRole('button', { name: 'Keyboard shortcuts' }).click();
      await expect(overlay).toBeVisible();
      await overlay.getByRole('button', { name: 'Close' }).click();
      await expect(overlay).toBeHidden();
    });
  }
});
