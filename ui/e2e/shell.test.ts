import { rmSync } from 'node:fs';
import { join } from 'node:path';
import { artifact, expect, test, writeCsv } from './harness';

test.describe('settings', () => {
  test('theme and zoom are kept across a reload', async ({ startApp }) => {
    const app = await startApp();
    const root = app.page.locator('html');
    await expect(root).toHaveAttribute('data-theme', 'dark');
    expect(app.zoomCalls).toEqual([1]);
    // The window remembers the theme's background, to paint it before the page at the next start.
    await expect.poll(() => app.backgrounds).toEqual(['rgb(15, 17, 23)']);

    await app.page.getByRole('button', { name: 'Switch to light mode' }).click();
    await expect(root).toHaveAttribute('data-theme', 'light');
    await expect.poll(() => app.backgrounds).toEqual(['rgb(15, 17, 23)', 'rgb(255, 255, 255)']);
    for (const key of ['Control+=', 'Control+=', 'Control+=', 'Control+-']) await app.page.keyboard.press(key);
    await expect.poll(() => app.zoomCalls).toEqual([1, 1.1, 1.2, 1.3, 1.2]);

    await app.reload();
    await expect(root).toHaveAttribute('data-theme', 'light');
    await expect(app.page.getByRole('button', { name: 'Switch to dark mode' })).toBeVisible();
    expect(app.zoomCalls.at(-1)).toBe(1.2);
    expect(await app.page.evaluate(() => localStorage.getItem('veldra.zoom'))).toBe('1.2');
    await app.page.getByRole('button', { name: 'New' }).click();
    await app.page.screenshot({ path: artifact('light.png') });
    await app.page.keyboard.press('Control+0');
    await expect.poll(() => app.zoomCalls.at(-1)).toBe(1);
  });
});

test.describe('a file named at start-up', () => {
  // Whether the welcome panel was ever drawn, frame by frame from the first.
  const watchWelcome = () => {
    const seen = { welcome: false };
    (window as unknown as { __seen: typeof seen }).__seen = seen;
    const look = () => {
      const panel = document.querySelector('[aria-label="Welcome"]');
      seen.welcome ||= panel?.checkVisibility({ visibilityProperty: true }) ?? false;
      requestAnimationFrame(look);
    };
    requestAnimationFrame(look);
  };
  const cases = [
    { name: 'opens without the welcome panel first', fileAtStart: true, file: 'start.csv', welcomeSeen: false },
    { name: 'that cannot be read leaves the welcome panel after its error', fileAtStart: true, file: null, welcomeSeen: true },
    { name: 'is not awaited when the window was started without one', fileAtStart: false, file: 'start.csv', welcomeSeen: true },
  ];
  for (const c of cases) {
    test(c.name, async ({ page, startApp, workDir }) => {
      await page.addInitScript(watchWelcome);
      const app = await startApp({ fileAtStart: c.fileAtStart });
      const path = c.file ? writeCsv(workDir, c.file, 'a,b\n1,2\n') : join(workDir, 'missing.csv');
      await app.emit('open-file', path);
      if (c.file) await expect(app.fileName).toHaveText(c.file);
      else await expect(app.status).toContainText('⚠ IO error: ');
      await expect(app.page.getByRole('region', { name: 'Welcome' })).toHaveCount(c.file ? 0 : 1);
      expect(await app.page.evaluate(() => (window as unknown as { __seen: { welcome: boolean } }).__seen.welcome)).toBe(
        c.welcomeSeen,
      );
    });
  }
});

test.describe('recent files', () => {
  test('the welcome panel lists the three latest; a vanished file is reported and dropped', async ({
    startApp,
    workDir,
  }) => {
    const app = await startApp();
    const paths = ['one', 'two', 'three', 'four'].map((name) => writeCsv(workDir, `${name}.csv`, 'x\n1\n'));
    for (const path of paths) {
      await app.emit('open-file', path);
      await expect(app.fileName).toHaveText(path.split('/').pop()!);
    }
    // Opened again: moves to the front instead of appearing twice.
    await app.emit('open-file', paths[1]);
    await expect(app.fileName).toHaveText('two.csv');

    await app.reload();
    const recent = app.page.getByRole('region', { name: 'Welcome' }).getByRole('button');
    await expect(recent).toHaveCount(3);
    await expect(recent.nth(0)).toContainText('two.csv');
    await expect(recent.nth(1)).toContainText('four.csv');
    await expect(recent.nth(2)).toContainText('three.csv');
    await expect(recent.nth(0)).toContainText(workDir);
    const stored = await app.page.evaluate(() => JSON.parse(localStorage.getItem('veldra.recentFiles')!));
    expect(stored.map((file: { name: string }) => file.name)).toEqual(['two.csv', 'four.csv', 'three.csv', 'one.csv']);

    await recent.nth(0).hover();
    await expect(app.page.getByRole('tooltip')).toContainText('two.csv');
    await app.page.screenshot({ path: artifact('welcome.png') });
    await app.page.mouse.move(0, 0);
    await expect(app.page.getByRole('tooltip')).toBeHidden();

    // four.csv disappears from disk before it is clicked.
    rmSync(paths[3]);
    await recent.nth(1).click();
    await expect(app.status).toContainText('⚠ IO error: ');
    await expect(recent).toHaveCount(3);
    await expect(recent.nth(1)).toContainText('three.csv');
    await expect(recent.nth(2)).toContainText('one.csv');

    await recent.nth(1).click();
    await expect(app.page).toHaveTitle('three.csv — Veldra');
  });
});

test.describe('dropping files', () => {
  test('a drag shows the overlay; a dropped .csv opens, anything else is refused', async ({ startApp, workDir }) => {
    const csv = writeCsv(workDir, 'REPORT.CSV', 'k\nv\n');
    const app = await startApp();
    const overlay = app.page.getByText('Drop CSV to open');

    await app.emit('drag-enter', { paths: [csv], x: 10, y: 10 });
    await expect(overlay).toBeVisible();
    await app.emit('drag-leave', null);
    await expect(overlay).toBeHidden();

    await app.emit('drag-over', { paths: [join(workDir, 'a.tsv')], x: 10, y: 10 });
    await app.emit('drag-drop', { paths: [join(workDir, 'a.tsv')], x: 10, y: 10 });
    await expect(overlay).toBeHidden();
    await expect(app.status).toContainText('⚠ Unsupported file — drop a .csv file');
    expect(app.callsOf('open_file_path')).toEqual([]);

    await app.emit('drag-drop', { paths: [join(workDir, 'notes.txt'), csv, join(workDir, 'other.csv')], x: 1, y: 1 });
    await expect(app.page).toHaveTitle('REPORT.CSV — Veldra');
    expect(app.callsOf('open_file_path')).toEqual([{ cmd: 'open_file_path', args: { path: csv } }]);
  });
});
