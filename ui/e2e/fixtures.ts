import { expect, writeCsv, type VeldraApp } from './harness';

/**
 * 40 rows "id,fruit,qty": "apple" (any case) in the 17 even rows below 34, "Apple" in those
 * divisible by 4, and qty equal to the row's index.
 */
export function fruitTable(dir: string): string {
  const lines = ['id,fruit,qty'];
  for (let i = 0; i < 40; i++) {
    const fruit = i < 34 && i % 2 === 0 ? (i % 4 === 0 ? 'Apple' : 'apple') : 'pear';
    lines.push(`r${i},${fruit},${i}`);
  }
  return writeCsv(dir, 'fruit.csv', `${lines.join('\n')}\n`);
}

/** Opens the fruit table and waits for its first rows. */
export async function openFruit(app: VeldraApp, dir: string): Promise<void> {
  await app.emit('open-file', fruitTable(dir));
  await expect(app.cell(0, 1)).toHaveText('Apple');
}

/** Shows the search bar with Ctrl+F and answers its focused search field. */
export async function openSearch(app: VeldraApp) {
  await app.page.keyboard.press('Control+f');
  const field = app.page.getByRole('textbox', { name: 'Search' });
  await expect(field).toBeFocused();
  return field;
}

/** Filters a column through its header's filter popover: cells containing `value`, or `operator`. */
export async function filterContains(app: VeldraApp, column: string, value: string, operator = 'Contains'): Promise<void> {
  const header = app.page.getByRole('columnheader', { name: column, exact: true });
  await header.hover();
  await header.getByRole('button', { name: /^(Filter column|Edit filter)$/ }).click();
  const popover = app.page.getByRole('dialog', { name: `Filter ${column}` });
  await popover.getByRole('combobox', { name: 'Operator' }).selectOption({ label: operator });
  await popover.getByRole('textbox', { name: 'Filter value' }).fill(value);
  await popover.getByRole('button', { name: 'Apply' }).click();
}
