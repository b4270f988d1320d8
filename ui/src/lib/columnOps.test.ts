import { describe, expect, it } from 'vitest';
import {
  canApplyFilter,
  cursorAfterDelete,
  deletedColumnText,
  dropIndexAt,
  indexAfterMove,
  moveItem,
  moveTarget,
  nextSortAscending,
  resizedWidth,
  sortAfterDelete,
} from './columnOps';

// Four headers of 100 px from x = 44: middles at 94, 194, 294, 394.
const middles = [94, 194, 294, 394];

describe('dropping a dragged header', () => {
  it.each([
    ['left of every middle', 50, 0],
    ['between the first two middles', 150, 1],
    ['exactly on a middle goes after it', 194, 2],
    ['past the last middle', 500, 4],
  ])('drop index %s', (_, x, index) => {
    expect(dropIndexAt(x, middles)).toBe(index);
  });

  it.each([
    ['its own left gap moves nothing', 2, 2, null],
    ['its own right gap moves nothing', 2, 3, null],
    ['the first column past the last middle goes last', 0, 4, 3],
    ['the last column to the front', 3, 0, 0],
    ['a column one gap to the left', 2, 1, 1],
    ['a column two gaps to the right', 1, 3, 2],
  ])('%s', (_, drag, drop, to) => {
    expect(moveTarget(drag, drop)).toBe(to);
  });
});

describe('indexes following a column move', () => {
  it.each([
    ['the moved column itself', 1, 1, 3, 3],
    ['a column the moved one passed rightwards', 2, 1, 3, 1],
    ['the column at the target when moving right', 3, 1, 3, 2],
    ['a column beyond the move', 4, 1, 3, 4],
    ['a column the moved one passed leftwards', 1, 3, 0, 2],
    ['the column at the target when moving left', 0, 3, 0, 1],
    ['a column left of a leftward move', 0, 3, 1, 0],
  ])('%s', (_, index, from, to, after) => {
    expect(indexAfterMove(index, from, to)).toBe(after);
  });

  it('moves items in a list to match', () => {
    expect(moveItem(['a', 'b', 'c', 'd'], 0, 3)).toEqual(['b', 'c', 'd', 'a']);
    expect(moveItem(['a', 'b', 'c', 'd'], 3, 1)).toEqual(['a', 'd', 'b', 'c']);
  });
});

describe('indexes following a column deletion', () => {
  it.each([
    ['the last column, holding the cursor', 3, 3, 3, 2],
    ['a column left of the cursor', 2, 0, 3, 1],
    ['a column right of the cursor', 1, 2, 3, 1],
    ['the only column', 0, 0, 0, 0],
  ])('cursor after deleting %s', (_, col, deleted, count, after) => {
    expect(cursorAfterDelete(col, deleted, count)).toBe(after);
  });

  it.each([
    ['no sort', null, 1, null],
    ['the sorted column', 2, 2, null],
    ['a column before it', 2, 0, 1],
    ['a column after it', 2, 3, 2],
  ])('sort column after deleting with %s', (_, sort, deleted, after) => {
    expect(sortAfterDelete(sort, deleted)).toBe(after);
  });

  it.each([
    ['a named column', ['Id', 'Price'], 1, "Column 'Price' deleted"],
    ['an empty name', ['', 'b'], 0, "Column '' deleted"],
    ['a position without a name', ['a'], 2, "Column 'Column 3' deleted"],
  ])('toast text for %s', (_, headers, col, text) => {
    expect(deletedColumnText(headers, col)).toBe(text);
  });
});

describe('sorting, resizing and filter values', () => {
  it.each([
    ['a first click sorts A→Z', null, true, 2, true],
    ['a second click on the sorted column flips to Z→A', 2, true, 2, false],
    ['a third click flips back', 2, false, 2, true],
    ['another column starts A→Z', 2, false, 1, true],
  ])('%s', (_, sortCol, ascending, col, result) => {
    expect(nextSortAscending(sortCol, ascending, col)).toBe(result);
  });

  it.each([
    ['wider by the drag', 120, 100, 160, 180],
    ['narrower by the drag', 120, 100, 50, 70],
    ['never below 48', 120, 100, -200, 48],
  ])('resize %s', (_, start, startX, x, width) => {
    expect(resizedWidth(start, startX, x)).toBe(width);
  });

  it.each([
    ['contains with a value', 'contains', 'x', true],
    ['contains with an empty value', 'contains', '', false],
    ['equals with white space only', 'equals', '  ', false],
    ['is empty without a value', 'empty', '', true],
    ['is not empty without a value', 'not_empty', '', true],
  ])('apply %s', (_, op, value, result) => {
    expect(canApplyFilter(op, value)).toBe(result);
  });
});
