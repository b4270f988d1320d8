/** A cell by view position and column. */
export interface CellPos {
  row: number;
  col: number;
}

/** The grid's one rectangular selection, spanned from the anchor to the cursor. */
export interface Selection {
  anchor: CellPos;
  cursor: CellPos;
  active: boolean;
}

export interface Rect {
  top: number;
  bottom: number;
  left: number;
  right: number;
}

export const initialSelection: Selection = { anchor: { row: 0, col: 0 }, cursor: { row: 0, col: 0 }, active: true };

export function rectOf({ anchor, cursor }: Selection): Rect {
  return {
    top: Math.min(anchor.row, cursor.row),
    bottom: Math.max(anchor.row, cursor.row),
    left: Math.min(anchor.col, cursor.col),
    right: Math.max(anchor.col, cursor.col),
  };
}

export function hasRange(selection: Selection): boolean {
  const rect = rectOf(selection);
  return rect.top !== rect.bottom || rect.left !== rect.right;
}

/** How a cell is drawn: the cursor cell, a cell inside the rectangle, or neither. */
export function cellLook(selection: Selection, rect: Rect, row: number, col: number): 'selected' | 'range' | null {
  if (!selection.active) return null;
  if (selection.cursor.row === row && selection.cursor.col === col) return 'selected';
  const inside = row >= rect.top && row <= rect.bottom && col >= rect.left && col <= rect.right;
  return inside && hasRange(selection) ? 'range' : null;
}

/** The cursor moves to `cell`; without `extend` the anchor follows it. */
export function moveTo(selection: Selection, cell: CellPos, extend: boolean): Selection {
  return { anchor: extend ? selection.anchor : cell, cursor: cell, active: true };
}

/** The anchor joins the cursor; `active` says whether the selection stays usable. */
export function collapse(selection: Selection, active: boolean): Selection {
  return { anchor: selection.cursor, cursor: selection.cursor, active };
}

export function selectAll(selection: Selection, rows: number, cols: number): Selection {
  if (rows === 0 || cols === 0) return selection;
  return { anchor: { row: 0, col: 0 }, cursor: { row: rows - 1, col: cols - 1 }, active: true };
}

/** Whole rows from the rectangle's top row to its bottom row. */
export function selectRows(selection: Selection, cols: number): Selection {
  if (cols === 0) return selection;
  const { top, bottom } = rectOf(selection);
  return { anchor: { row: top, col: 0 }, cursor: { row: bottom, col: cols - 1 }, active: true };
}

/**
 * The cell a keyboard step lands on. With `wrap`, stepping past either end of a row continues on
 * the next or previous row; the result is always clamped to the table.
 */
export function navigateTarget(
  cursor: CellPos,
  rowStep: number,
  colStep: number,
  wrap: boolean,
  rows: number,
  cols: number,
): CellPos {
  let row = cursor.row + rowStep;
  let col = cursor.col + colStep;
  if (wrap && col >= cols) {
    col = 0;
    row += 1;
  } else if (wrap && col < 0) {
    col = cols - 1;
    row -= 1;
  }
  return { row: clamp(row, 0, Math.max(0, rows - 1)), col: clamp(col, 0, Math.max(0, cols - 1)) };
}

function clamp(value: number, low: number, high: number): number {
  return Math.min(high, Math.max(low, value));
}

/** Usable for copy, cut and paste: active over a view with rows and columns. */
export function usable(selection: Selection, rows: number, cols: number): boolean {
  return selection.active && rows > 0 && cols > 0;
}
