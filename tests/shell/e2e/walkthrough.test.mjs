// The main journey through the real program, by keyboard and mouse as a user makes it: open a
// file from the command line, scroll, edit, sort, filter, search and replace, statistics, copy and
// paste through the desktop clipboard, save, and close with unsaved changes. The page is only read
// to check what it shows; the file on disk is checked against a model of the same steps.
import assert from 'node:assert/strict';
import { readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, test } from 'node:test';
import { By, Key } from 'selenium-webdriver';
import { artifactsDir, programs, startDesktop, waitFor } from './harness.mjs';

let desktop;
before(async () => (desktop = await startDesktop()));
after(() => desktop.stop());

const HEADERS = ['id', 'name', 'city', 'qty'];
const CITIES = ['Oslo', 'Bergen', 'Lima', 'Quito', 'Porto'];
const ROWS = 300;
const [NAME, CITY, QTY] = [1, 2, 3];

// qty runs over 0..299 in a shuffled order (37 is prime to 300), so that a text sort ("10" before
// "2") would put the rows in another order than the numeric one.
function table() {
  return Array.from({ length: ROWS }, (_, i) => [
    String(i + 1), `n${String(i + 1).padStart(3, '0')}`, CITIES[i % CITIES.length], String((i * 37) % ROWS),
  ]);
}

const csvOf = (rows) => [HEADERS, ...rows].map((row) => row.join(',')).join('\n') + '\n';

test('a file is opened, scrolled, edited, sorted, filtered, searched, measured, pasted, saved and closed', async () => {
  const path = join(desktop.home, 'journey.csv');
  const model = table();
  writeFileSync(path, csvOf(model));
  const app = await desktop.launch({ program: 'veldra', args: [path] });
  const { driver } = app;
  const $ = (css) => driver.findElement(By.css(css));
  const read = (source, ...args) => app.script(source, ...args);
  const cellCss = (row, col) => `[data-cell="${row}-${col}"]`;
  const cellText = (row, col) => read('return document.querySelector(arguments[0])?.textContent ?? null', cellCss(row, col));
  const focusedCell = () => read('return document.activeElement?.dataset?.cell ?? null');
  const statusText = () => read('return document.querySelector(\'[data-testid="status-bar"]\').textContent.replace(/\\s+/g, " ")');
  const fileLabel = () => read('return document.querySelector(\'[data-testid="file-name"]\').textContent');
  // The drawn rows from the top of the view: each one's number in the table and its cells.
  const drawnRows = (count) => read(`return [...document.querySelectorAll('tbody tr:not(.spacer)')].slice(0, arguments[0])
    .map((tr) => [tr.querySelector('th.row-number').textContent.trim(), ...[...tr.querySelectorAll('td[data-cell]')].map((td) => td.textContent)])`, count);
  const until = (what, condition, timeout) => waitFor(condition, { what, timeout });
  const equalSoon = async (what, get, expected) => {
    let last;
    try {
      await until(what, async () => {
        last = await get();
        return JSON.stringify(last) === JSON.stringify(expected);
      });
    } catch (error) {
      assert.deepEqual(last, expected, error.message);
    }
  };

  const actions = () => driver.actions();
  const click = async (css) => actions().click(await $(css)).perform();
  const type = (...keys) => actions().sendKeys(...keys).perform();
  const chord = (modifiers, key) => {
    let sequence = actions();
    for (const modifier of modifiers) sequence = sequence.keyDown(modifier);
    sequence = sequence.sendKeys(key);
    for (const modifier of modifiers.toReversed()) sequence = sequence.keyUp(modifier);
    return sequence.perform();
  };
  const shiftClick = async (css) => actions().keyDown(Key.SHIFT).click(await $(css)).keyUp(Key.SHIFT).perform();
  // A clicked cell has the keyboard focus, so the keys typed next go to it.
  const clickCell = async (row, col, withShift = false) => {
    await (withShift ? shiftClick : click)(cellCss(row, col));
    await until(`the focus on cell ${row}-${col}`, async () => (await focusedCell()) === `${row}-${col}`);
  };
  // A header's small buttons show while the pointer is over the header.
  const headerButton = async (column, label) => {
    await actions().move({ origin: await $(`th[role="columnheader"][aria-label="${column}"]`) }).perform();
    const css = `th[aria-label="${column}"] button[aria-label="${label}"]`;
    await until(`the "${label}" button of ${column}`, () => read('return Boolean(document.querySelector(arguments[0])?.offsetWidth)', css));
    await click(css);
  };
  const buttonByText = (text) => driver.findElement(By.xpath(`//button[normalize-space()="${text}"]`));
  const modelRows = (count) => model.slice(0, count).map((row, i) => [String(i + 1), ...row]);

  try {
    // 1. The file given on the command line is shown.
    await equalSoon('the file\'s first rows', () => drawnRows(3), modelRows(3));
    assert.match(await statusText(), /300 rows · 4 columns/);
    await until('the first cell to take the focus', async () => (await focusedCell()) === '0-0');

    // 2. Ctrl+End goes to the last row, drawn far below; the toolbar button comes back up.
    await chord([Key.CONTROL], Key.END);
    await until('the last row drawn and focused', async () => (await cellText(ROWS - 1, 0)) === String(ROWS) && (await focusedCell()) === `${ROWS - 1}-0`);
    assert.ok(await read('return document.querySelector(\'[data-testid="grid-scroller"]\').scrollTop') > 20 * ROWS);
    assert.equal(await cellText(0, 0), null, 'the first row is no longer drawn');
    await click('button[aria-label="Go to first row"]');
    await until('the first row again', async () => (await focusedCell()) === '0-0'
      && (await read('return document.querySelector(\'[data-testid="grid-scroller"]\').scrollTop')) === 0);

    // 3. Typing on a cell replaces its text; Enter commits it and moves down.
    await clickCell(2, NAME);
    await type('renamed');
    await type(Key.ENTER);
    model[2][NAME] = 'renamed';
    await until('the edit in the grid', async () => (await cellText(2, NAME)) === 'renamed');
    await until('the focus one row down', async () => (await focusedCell()) === `3-${NAME}`);
    await until('the dirty mark', async () => (await fileLabel()) === '● journey.csv');

    // 4. qty's sort button sorts numerically, ascending.
    await headerButton('qty', 'Sort column');
    model.sort((a, b) => Number(a[QTY]) - Number(b[QTY]));
    await equalSoon('the rows sorted by qty', () => drawnRows(12), modelRows(12));
    assert.ok(await read('return Boolean(document.querySelector(\'th[aria-label="qty"] button[aria-label="Sorted A→Z (click for Z→A)"]\'))'));

    // 5. city's filter: Equals "Oslo" (chosen with the keyboard) shows only the Oslo rows, each
    // with its number in the whole table; Clear shows every row again.
    await headerButton('city', 'Filter column');
    const focusedLabel = () => read('return document.activeElement?.getAttribute("aria-label") ?? null');
    await until('the filter value field focused', async () => (await focusedLabel()) === 'Filter value');
    await chord([Key.SHIFT], Key.TAB);
    await until('the operator focused', async () => (await focusedLabel()) === 'Operator');
    await type(Key.ARROW_DOWN);
    await until('the Equals operator', () => read('return document.activeElement.value === "equals"'));
    await type(Key.TAB, 'Oslo');
    await until('the typed value', () => read('return document.activeElement.value === "Oslo"'));
    await actions().click(await buttonByText('Apply')).perform();
    const oslo = model.map((row, i) => [String(i + 1), ...row]).filter((row) => row[1 + CITY] === 'Oslo');
    await until('the filtered count', async () => (await statusText()).includes(`${oslo.length} of ${ROWS} rows`));
    assert.equal(await read('return document.querySelector(arguments[0])', '[role="dialog"][aria-label="Filter city"]'), null);
    await equalSoon('the Oslo rows', () => drawnRows(12), oslo.slice(0, 12));
    assert.equal(await read('return document.querySelector(\'[role="grid"]\').getAttribute("aria-rowcount")'), String(oslo.length + 1));
    await headerButton('city', 'Edit filter');
    await until('the popover showing the filter', () => read('return document.querySelector(\'input[aria-label="Filter value"]\')?.value === "Oslo"'));
    await actions().click(await buttonByText('Clear')).perform();
    await until('every row again', async () => /(^| )300 rows/.test(await statusText()) && !(await statusText()).includes(' of '));
    await equalSoon('the sorted rows again', () => drawnRows(12), modelRows(12));

    // 6. Ctrl+F opens the search bar; "bergen" finds every Bergen cell whatever its case, and
    // Replace All turns them into "Bern".
    await chord([Key.CONTROL], 'f');
    await until('the search field focused', async () => (await focusedLabel()) === 'Search');
    await type('bergen');
    const bergen = model.flat().filter((cell) => cell.toLowerCase().includes('bergen')).length;
    const matchLabel = () => read('return document.querySelector(\'[data-testid="match-label"]\')?.textContent ?? null');
    await until('the match label', async () => (await matchLabel()) === `1 / ${bergen}`);
    assert.match(await statusText(), new RegExp(`· 1 / ${bergen} matches`));
    await click('button[aria-label="Toggle Replace"]');
    await click('input[aria-label="Replace"]');
    await type('Bern');
    await actions().click(await buttonByText('Replace All')).perform();
    for (const row of model) row[CITY] = row[CITY].replace(/bergen/gi, 'Bern');
    await until('no hits left', async () => (await matchLabel()) === 'No results');
    await equalSoon('the replaced rows', () => drawnRows(12), modelRows(12));
    assert.ok(!(await statusText()).includes('matches'));
    await type(Key.ESCAPE);
    await until('the search bar closed', () => read('return !document.querySelector(\'[role="search"]\')'));

    // 7. The statistics of qty, from the toolbar button; Escape closes them.
    await clickCell(0, QTY);
    await click('button[aria-label="Column statistics"]');
    const panel = '[role="dialog"][aria-label="Column Statistics"]';
    const statValues = () => read(`return Object.fromEntries([...document.querySelectorAll(arguments[0] + ' dl > div')]
      .map((pair) => [pair.querySelector('dt').textContent, pair.querySelector('dd').textContent]))`, panel);
    const quantities = model.map((row) => Number(row[QTY]));
    const sum = quantities.reduce((a, b) => a + b, 0);
    // Formatted as the page formats figures, in the web view's own locale.
    const format = (value) => read('return arguments[0].toLocaleString(undefined, { maximumFractionDigits: 4 })', value);
    const expectedStats = {
      Count: await format(quantities.length), Missing: await format(model.filter((row) => row[QTY] === '').length),
      Mean: await format(sum / quantities.length),
      Min: await format(Math.min(...quantities)), Max: await format(Math.max(...quantities)), Sum: await format(sum),
    };
    await until('the statistics panel', () => read('return Boolean(document.querySelector(arguments[0] + " dl"))', panel));
    const shown = await statValues();
    assert.deepEqual(Object.fromEntries(Object.keys(expectedStats).map((key) => [key, shown[key]])), expectedStats);
    assert.equal(await read('return document.querySelector(\'[data-testid="stats-kind"]\').textContent'), 'numeric');
    assert.equal(await read('return document.querySelector(\'[data-testid="stats-scope"]\').textContent'), 'whole column');
    await type(Key.ESCAPE);
    await until('the statistics panel closed', () => read('return !document.querySelector(arguments[0])', panel));

    // 8. A 2×2 range copied with Ctrl+C goes out through the desktop clipboard and comes back with
    // Ctrl+V five rows further down.
    const messageText = () => read('return document.querySelector(\'[data-testid="status-bar"] [role="status"]\').textContent.trim()');
    await clickCell(0, NAME);
    await clickCell(1, CITY, true);
    const rangeCells = () => read('return [...document.querySelectorAll("td.selected, td.in-range")].map((td) => td.dataset.cell).sort()');
    assert.deepEqual(await rangeCells(), ['0-1', '0-2', '1-1', '1-2']);
    await chord([Key.CONTROL], 'c');
    await until('the copy message', async () => (await messageText()) === 'Copied 2×2');
    await clickCell(5, NAME);
    await chord([Key.CONTROL], 'v');
    for (const [r, c] of [[0, NAME], [0, CITY], [1, NAME], [1, CITY]]) model[5 + r][c] = model[r][c];
    await until('the paste message', async () => (await messageText()) === 'Pasted 2×2');
    await equalSoon('the pasted rows', () => drawnRows(12), modelRows(12));
    assert.deepEqual(await rangeCells(), ['5-1', '5-2', '6-1', '6-2']);

    // 9. Ctrl+S writes the table as it now is.
    await chord([Key.CONTROL], 's');
    await until('the saved mark', async () => (await fileLabel()) === 'journey.csv');
    const saved = csvOf(model);
    assert.equal(readFileSync(path, 'utf8'), saved);

    // 10. One more edit, then a close request: the page asks, "Don't Save" ends the program and
    // the file keeps what was saved.
    await clickCell(3, NAME);
    await type('unsaved', Key.ENTER);
    await until('the last edit in the grid', async () => (await cellText(3, NAME)) === 'unsaved');
    await until('the focus one row down', async () => (await focusedCell()) === `4-${NAME}`);
    await until('the dirty mark', async () => (await fileLabel()) === '● journey.csv');
    await actions().move({ x: 1050, y: 650 }).perform();
    await read('return new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)))');
    await desktop.exec('import', ['-window', app.window, join(artifactsDir, 'walkthrough.png')]);

    await desktop.exec(programs.helper, ['close', app.window]);
    const dialog = '[role="alertdialog"][aria-label="Unsaved changes"]';
    await until('the save-changes dialog', () => read('return document.querySelector(arguments[0])?.textContent ?? ""', dialog)
      .then((text) => text.includes('Do you want to save the changes you made to journey.csv?')));
    assert.ok(app.running());
    // The window goes away while the click returns.
    await actions().click(await buttonByText("Don't Save")).perform().catch(() => {});
    await app.waitForExit();
    assert.equal(readFileSync(path, 'utf8'), saved);
  } finally {
    await app.quit();
  }
});
