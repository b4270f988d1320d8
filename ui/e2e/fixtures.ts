import { writeCsv } from './harness';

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
