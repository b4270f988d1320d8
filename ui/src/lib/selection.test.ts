import { describe, expect, it } from 'vitest';
import {
  cellLook,
  collapse,
  initialSelection,
  moveTo,
  navigateTarget,
  rectOf,
  selectAll,
  selectRows,
  usable,
  type Selection,
} from './selection';

const at = (row: number, col: number) => ({ row, col });
const span = (anchor: [number, number], cursor: [number, number], active = true): Selection => ({
  anchor: at(...anchor),
  cursor: at(...cursor),
  active,
});

describe('navigateTarget', () => {
  // A 10-row, 4-column view.
  it.each([
    ['down one row', at(2, 1), 1, 0, false, at(3, 1)],
    ['up on row 0 stays on row 0', at(0, 2), -1, 0, false, at(0, 2)],
    ['down on the last row stays there', at(9, 2), 1, 0, false, at(9, 2)],
    ['right in the last column without wrap stays', at(3, 3), 0, 1, false, at(3, 3)],
    ['Tab in the last column wraps to the next row', at(3, 3), 0, 1, true, at(4, 0)],
    ['Shift+Tab in column 0 wraps to the previous row', at(3, 0), 0, -1, true, at(2, 3)],
    ['Tab at the very end lands on column 0 of the last row', at(9, 3), 0, 1, true, at(9, 0)],
    ['Shift+Tab at the very start lands on the last column of row 0', at(0, 0), 0, -1, true, at(0, 3)],
  ])('%s', (_, cursor, rowStep, colStep, wrap, target) => {
    expect(navigateTarget(cursor, rowStep, colStep, wrap, 10, 4)).toEqual(target);
  });

  it('clamps to row 0 in an empty view', () => {
    expect(navigateTarget(at(5, 1), 1, 0, false, 0, 3)).toEqual(at(0, 1));
  });
});

describe('selection operations', () => {
  it('Shift+ArrowDown three times from row 2 spans rows 2 to 5 with the anchor kept', () => {
    let selection = moveTo(initialSelection, at(2, 1), false);
    for (let i = 0; i < 3; i++) selection = moveTo(selection, navigateTarget(selection.cursor, 1, 0, false, 10, 4), true);
    expect(selection).toEqual(span([2, 1], [5, 1]));
    expect(rectOf(selection)).toEqual({ top: 2, bottom: 5, left: 1, right: 1 });
  });

  it('select rows widens the rectangle to every column of its rows', () => {
    expect(selectRows(span([6, 3], [4, 2]), 5)).toEqual(span([4, 0], [6, 4]));
  });

  it.each([
    ['a view with rows', 7, 3, span([0, 0], [6, 2])],
    ['an empty view', 0, 3, span([1, 1], [1, 1])],
    ['no columns', 7, 0, span([1, 1], [1, 1])],
  ])('select all on %s', (_, rows, cols, result) => {
    expect(selectAll(span([1, 1], [1, 1]), rows, cols)).toEqual(result);
  });

  it('collapse and deactivate put the anchor on the cursor', () => {
    expect(collapse(span([1, 1], [3, 2]), true)).toEqual(span([3, 2], [3, 2]));
    expect(collapse(span([1, 1], [3, 2]), false)).toEqual(span([3, 2], [3, 2], false));
  });

  it.each([
    ['the cursor cell', 3, 2, 'selected'],
    ['a cell inside the rectangle', 2, 1, 'range'],
    ['a cell outside', 4, 2, null],
  ])('draws %s', (_, row, col, look) => {
    const selection = span([1, 1], [3, 2]);
    expect(cellLook(selection, rectOf(selection), row, col)).toBe(look);
  });

  it('draws nothing while inactive, and no range for a single cell', () => {
    const inactive = span([1, 1], [3, 2], false);
    expect(cellLook(inactive, rectOf(inactive), 3, 2)).toBeNull();
    const single = span([2, 2], [2, 2]);
    expect(cellLook(single, rectOf(single), 2, 2)).toBe('selected');
  });

  it.each([
    ['active over rows and columns', true, 5, 2, true],
    ['inactive', false, 5, 2, false],
    ['an empty view', true, 0, 2, false],
    ['no columns', true, 5, 0, false],
  ])('usable when %s', (_, active, rows, cols, result) => {
    expect(usable({ ...initialSelection, active }, rows, cols)).toBe(result);
  });
});
