import { describe, expect, it, vi } from 'vitest';
import { coreOf, type ColumnStats, type Invoke } from './commands';
import type { Selection } from './selection';
import { columnLabel, describeScope, formatStat, scopeLabel, statPairs, statsScope } from './stats';

const sel = (anchorRow: number, cursorRow: number, col: number, active = true): Selection => ({
  anchor: { row: anchorRow, col: 0 },
  cursor: { row: cursorRow, col },
  active,
});

describe('statsScope', () => {
  it.each([
    ['a single cell measures the whole column', sel(4, 4, 2), 10, 3, { col: 2, startRow: null, endRow: null }],
    ['rows 3 to 10 selected upwards', sel(9, 2, 1), 20, 3, { col: 1, startRow: 2, endRow: 9 }],
    ['an inactive range measures the whole column', sel(2, 9, 1, false), 20, 3, { col: 1, startRow: null, endRow: null }],
    ['an empty view has none', sel(0, 0, 0), 0, 3, null],
    ['no columns has none', sel(0, 0, 0), 5, 0, null],
  ])('%s', (_, selection, rows, cols, scope) => {
    expect(statsScope(selection, rows, cols)).toEqual(scope);
  });
});

describe('labels', () => {
  it.each([
    [{ startRow: null, endRow: null }, 'whole column'],
    [{ startRow: 2, endRow: 9 }, 'rows 3–10'],
    [{ startRow: 2, endRow: null }, 'whole column'],
  ])('scope %o reads %s', (scope, label) => {
    expect(scopeLabel(scope)).toBe(label);
  });

  it('names an unnamed column by its number', () => {
    expect([columnLabel('', 2), columnLabel('Price', 0)]).toEqual(['Column 3', 'Price']);
  });
});

describe('formatStat', () => {
  it.each([
    [2.333333, 'en-US', '2.3333'],
    [1234567.5, 'en-US', '1,234,567.5'],
    [1234567.5, 'de-DE', '1.234.567,5'],
    [-0.00001, 'en-US', '-0'],
    [10, 'en-US', '10'],
    [null, 'en-US', '—'],
    [undefined, 'en-US', '—'],
    [Number.NaN, 'en-US', '—'],
  ])('%s in %s', (value, locale, text) => {
    expect(formatStat(value, locale)).toBe(text);
  });
});

const numeric: ColumnStats = {
  column: 1,
  name: 'Price',
  kind: 'numeric',
  count: 4,
  missing: 1,
  mean: 2.5,
  median: 2.5,
  std: 1.2909944,
  min: 1,
  max: 4,
  sum: 10,
  unique: null,
  top: [],
};

describe('statPairs', () => {
  it('lists the eight numeric pairs in order, with an absent value as a dash', () => {
    expect(statPairs({ ...numeric, std: null }, 'en-US')).toEqual([
      ['Count', '4'],
      ['Missing', '1'],
      ['Mean', '2.5'],
      ['Median', '2.5'],
      ['Std Dev', '—'],
      ['Min', '1'],
      ['Max', '4'],
      ['Sum', '10'],
    ]);
  });

  it('lists the three text pairs, and none for an unknown kind', () => {
    const text = { ...numeric, kind: 'text', count: 6, missing: 0, unique: 4, mean: null };
    expect(statPairs(text, 'en-US')).toEqual([
      ['Count', '6'],
      ['Missing', '0'],
      ['Unique', '4'],
    ]);
    expect(statPairs({ ...numeric, kind: 'other' })).toEqual([]);
  });
});

describe('describeScope', () => {
  const context = (invoke: Invoke) => ({ core: coreOf(invoke), showStatus: vi.fn(), showError: vi.fn(), show: vi.fn() });

  it('asks for a status message and sends nothing without a scope', async () => {
    const invoke = vi.fn();
    const ctx = context(invoke as Invoke);
    await describeScope(ctx, null);
    expect(ctx.showStatus).toHaveBeenCalledWith('Open a file to see statistics');
    expect(invoke).not.toHaveBeenCalled();
    expect(ctx.show).not.toHaveBeenCalled();
  });

  it('sends the scope and shows the answer', async () => {
    const invoke = vi.fn(async () => numeric);
    const ctx = context(invoke as Invoke);
    const scope = { col: 1, startRow: 2, endRow: 9 };
    await describeScope(ctx, scope);
    expect(invoke).toHaveBeenCalledWith('describe_column', { col: 1, startRow: 2, endRow: 9 });
    expect(ctx.show).toHaveBeenCalledWith(numeric, scope);
  });

  it('shows a failure as an error and nothing else', async () => {
    const ctx = context((() => Promise.reject(new Error('No file loaded'))) as Invoke);
    await describeScope(ctx, { col: 0, startRow: null, endRow: null });
    expect(ctx.showError).toHaveBeenCalledWith('No file loaded');
    expect(ctx.show).not.toHaveBeenCalled();
  });
});
