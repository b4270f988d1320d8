export const ROW_NUMBER_WIDTH = 44;
export const ADD_COLUMN_WIDTH = 36;
export const DEFAULT_COLUMN_WIDTH = 120;
export const MEASURE_FONT = "600 12px Inter, 'Segoe UI', system-ui, sans-serif";
export const ROW_NUMBER_FONT = "10px 'JetBrains Mono', 'Cascadia Code', 'Fira Code', 'SF Mono', Menlo, monospace";

/** Padding and right edge of a row-number cell. */
const ROW_NUMBER_CHROME = 10;

const PADDING = 104;
const MIN_WIDTH = 80;
const MAX_WIDTH = 320;

/** Text width in the header font, or null where text cannot be measured. */
export type MeasureText = (text: string) => number | null;

export function measuredWidth(header: string, measure: MeasureText): number {
  const width = measure(header);
  if (width === null) return DEFAULT_COLUMN_WIDTH;
  return Math.min(MAX_WIDTH, Math.max(MIN_WIDTH, Math.ceil(width) + PADDING));
}

export function measureAll(headers: string[], measure: MeasureText): number[] {
  return headers.map((header) => measuredWidth(header, measure));
}

/**
 * Widths after the headers changed: only a change in the number of columns measures anew, and
 * every position both lists have keeps its old width (which may have been set by hand).
 */
export function reconcileWidths(headers: string[], widths: number[], measure: MeasureText): number[] {
  if (headers.length === widths.length) return widths;
  return measureAll(headers, measure).map((measured, i) => (i < widths.length ? widths[i] : measured));
}

export function widthOf(widths: number[], column: number): number {
  return widths[column] ?? DEFAULT_COLUMN_WIDTH;
}

/**
 * The row-number column is 44 px, which holds five digits; for longer tables it grows to the
 * widest number it can show, so that no number is cut.
 */
export function rowNumberWidth(largestNumber: number, measure: MeasureText): number {
  const text = measure(String(largestNumber));
  return Math.max(ROW_NUMBER_WIDTH, Math.ceil(text ?? 0) + ROW_NUMBER_CHROME);
}

/** The scroll top that brings row `row` fully into view, or null when it already is. */
export function rowScrollTarget(
  row: number,
  rowHeight: number,
  scrollTop: number,
  headerHeight: number,
  viewportHeight: number,
): number | null {
  const top = headerHeight + row * rowHeight;
  if (top < scrollTop + headerHeight) return row * rowHeight;
  const bottom = top + rowHeight;
  if (bottom > scrollTop + viewportHeight) return bottom - viewportHeight;
  return null;
}

/** The horizontal offset that brings `column` into view past the sticky row numbers, or null. */
export function columnScrollTarget(
  column: number,
  widths: number[],
  scrollLeft: number,
  visibleWidth: number,
  numbersWidth = ROW_NUMBER_WIDTH,
): number | null {
  let left = numbersWidth;
  for (let c = 0; c < column; c++) left += widthOf(widths, c);
  const right = left + widthOf(widths, column);
  if (left < scrollLeft + numbersWidth) return left - numbersWidth;
  if (right > scrollLeft + visibleWidth) return right - visibleWidth;
  return null;
}
