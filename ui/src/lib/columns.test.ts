import { describe, expect, it } from 'vitest';
import {
  columnScrollTarget,
  measuredWidth,
  reconcileWidths,
  rowNumberWidth,
  rowScrollTarget,
  type MeasureText,
} from './columns';

// One pixel per character, enough to check the arithmetic.
const byLength: MeasureText = (text) => text.length;

describe('measuredWidth', () => {
  it.each([
    ['an empty name', '', byLength, 104],
    ['a short name, rounded up', 'abc', (() => 2.2) as MeasureText, 107],
    ['a very long name', 'x'.repeat(1000), byLength, 320],
    ['text that cannot be measured', 'abc', (() => null) as MeasureText, 120],
  ])('%s', (_, header, measure, width) => {
    expect(measuredWidth(header, measure)).toBe(width);
  });
});

describe('reconcileWidths', () => {
  it('keeps every width, including hand-set ones, when a column is added', () => {
    expect(reconcileWidths(['a', 'b', 'cccc'], [250, 90], byLength)).toEqual([250, 90, 108]);
  });

  it('changes nothing on a rename', () => {
    const widths = [200, 300];
    expect(reconcileWidths(['renamed', 'b'], widths, byLength)).toBe(widths);
  });

  it('keeps the leading widths when a column is removed', () => {
    expect(reconcileWidths(['a'], [250, 90], byLength)).toEqual([250]);
  });
});

describe('rowScrollTarget', () => {
  const header = 34;
  const height = 600;
  it.each([
    ['a visible row stays', 5, 0, null],
    ['a row above goes right under the header', 3, 28 * 10, 28 * 3],
    ['a row below ends at the bottom edge', 30, 0, 34 + 31 * 28 - 600],
    ['the row just under the header is visible', 10, 28 * 10, null],
  ])('%s', (_, row, top, target) => {
    expect(rowScrollTarget(row, 28, top, header, height)).toBe(target);
  });
});

describe('columnScrollTarget', () => {
  const widths = [100, 200, 150];
  it.each([
    ['a visible column stays', 0, 0, 500, null],
    ['a column hidden under the row numbers comes out at their edge', 0, 50, 500, 0],
    ['a column past the right edge ends at it', 2, 0, 400, 44 + 450 - 400],
    ['unknown widths count as 120', 4, 0, 400, 44 + 450 + 120 + 120 - 400],
  ])('%s', (_, column, left, visible, target) => {
    expect(columnScrollTarget(column, widths, left, visible)).toBe(target);
  });

  it('measures from a widened row-number column', () => {
    expect(columnScrollTarget(0, widths, 30, 500, 60)).toBe(0);
    expect(columnScrollTarget(1, widths, 0, 300, 60)).toBe(60 + 300 - 300);
  });
});

describe('rowNumberWidth', () => {
  // Six pixels per digit, as the 10 px monospaced numbers take.
  const digits: MeasureText = (text) => text.length * 6;
  it.each([
    [99_999, 44],
    [999_999, 46],
    [10_000_000, 58],
  ])('numbers up to %d take %d px', (largest, width) => {
    expect(rowNumberWidth(largest, digits)).toBe(width);
  });

  it('stays at 44 px where text cannot be measured', () => {
    expect(rowNumberWidth(10_000_000, () => null)).toBe(44);
  });
});
