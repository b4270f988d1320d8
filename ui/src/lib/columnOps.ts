/** The gap a dragged header would drop into: before the first header whose middle lies right of x. */
export function dropIndexAt(x: number, headerMiddles: number[]): number {
  const index = headerMiddles.findIndex((middle) => middle > x);
  return index === -1 ? headerMiddles.length : index;
}

/** A drop that leaves the column where it is: its own gap on either side. */
export function isNoMove(dragCol: number, dropIndex: number): boolean {
  return dropIndex === dragCol || dropIndex === dragCol + 1;
}

/** The column's new index for a drop into gap `dropIndex`, or null when nothing would move. */
export function moveTarget(dragCol: number, dropIndex: number): number | null {
  if (isNoMove(dragCol, dropIndex)) return null;
  return dropIndex < dragCol ? dropIndex : dropIndex - 1;
}

/** Where column `index` ends up after the column at `from` moved to `to`. */
export function indexAfterMove(index: number, from: number, to: number): number {
  if (index === from) return to;
  if (from < to && index > from && index <= to) return index - 1;
  if (from > to && index >= to && index < from) return index + 1;
  return index;
}

export function moveItem<T>(items: T[], from: number, to: number): T[] {
  const moved = [...items];
  const [item] = moved.splice(from, 1);
  moved.splice(to, 0, item);
  return moved;
}

/** The cursor column after column `deleted` went, leaving `count` columns. */
export function cursorAfterDelete(col: number, deleted: number, count: number): number {
  if (col >= count) return Math.max(0, count - 1);
  return col > deleted ? col - 1 : col;
}

/** The sort column after column `deleted` went: gone with it, or shifted left past it. */
export function sortAfterDelete(sortCol: number | null, deleted: number): number | null {
  if (sortCol === null || sortCol === deleted) return null;
  return sortCol > deleted ? sortCol - 1 : sortCol;
}

/** The direction of a click on a sort button: A→Z first, flipping on the sorted column. */
export function nextSortAscending(sortCol: number | null, ascending: boolean, col: number): boolean {
  return sortCol === col ? !ascending : true;
}

export type SortState = 'asc' | 'desc' | null;

export const SORT_TOOLTIPS: Record<'asc' | 'desc' | 'none', string> = {
  asc: 'Sorted A→Z (click for Z→A)',
  desc: 'Sorted Z→A (click for A→Z)',
  none: 'Sort column',
};

/** The toast text of a column deletion; a position the page has no name for is called by its number. */
export function deletedColumnText(headers: string[], col: number): string {
  return `Column '${headers[col] ?? `Column ${col + 1}`}' deleted`;
}

export const MIN_COLUMN_WIDTH = 48;

export function resizedWidth(startWidth: number, startX: number, x: number): number {
  return Math.max(MIN_COLUMN_WIDTH, startWidth + (x - startX));
}

export interface FilterOperator {
  label: string;
  op: string;
  takesValue: boolean;
}

export const FILTER_OPERATORS: FilterOperator[] = [
  { label: 'Contains', op: 'contains', takesValue: true },
  { label: 'Equals', op: 'equals', takesValue: true },
  { label: 'Starts with', op: 'starts_with', takesValue: true },
  { label: 'Ends with', op: 'ends_with', takesValue: true },
  { label: 'Is empty', op: 'empty', takesValue: false },
  { label: 'Is not empty', op: 'not_empty', takesValue: false },
];

/** Apply is refused for an operator that needs a value while the value is blank. */
export function canApplyFilter(op: string, value: string): boolean {
  const operator = FILTER_OPERATORS.find((candidate) => candidate.op === op);
  return !operator?.takesValue || value.trim() !== '';
}
