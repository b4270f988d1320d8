import type { ColumnStats, Core } from './commands';
import { rectOf, type Selection } from './selection';

/** What the statistics measure: a column, over a row range (view positions, inclusive) or all rows. */
export interface StatsScope {
  col: number;
  startRow: number | null;
  endRow: number | null;
}

/** The cursor column, over the selected rows when the selection spans more than one row. */
export function statsScope(selection: Selection, rows: number, cols: number): StatsScope | null {
  if (rows === 0 || cols === 0) return null;
  const { top, bottom } = rectOf(selection);
  const col = selection.cursor.col;
  return selection.active && top !== bottom ? { col, startRow: top, endRow: bottom } : { col, startRow: null, endRow: null };
}

export function scopeLabel(scope: Pick<StatsScope, 'startRow' | 'endRow'>): string {
  return scope.startRow !== null && scope.endRow !== null ? `rows ${scope.startRow + 1}–${scope.endRow + 1}` : 'whole column';
}

export function columnLabel(name: string, index: number): string {
  return name === '' ? `Column ${index + 1}` : name;
}

export const ABSENT = '—';

/** A statistic for the user's locale with at most 4 decimals; "—" when there is none. */
export function formatStat(value: number | null | undefined, locale?: string): string {
  if (typeof value !== 'number' || Number.isNaN(value)) return ABSENT;
  return value.toLocaleString(locale, { maximumFractionDigits: 4 });
}

/** The label-and-value pairs the panel shows for a result, in order. */
export function statPairs(stats: ColumnStats, locale?: string): [string, string][] {
  const f = (value: number | null) => formatStat(value, locale);
  if (stats.kind === 'numeric')
    return [
      ['Count', f(stats.count)],
      ['Missing', f(stats.missing)],
      ['Mean', f(stats.mean)],
      ['Median', f(stats.median)],
      ['Std Dev', f(stats.std)],
      ['Min', f(stats.min)],
      ['Max', f(stats.max)],
      ['Sum', f(stats.sum)],
    ];
  if (stats.kind === 'text')
    return [
      ['Count', f(stats.count)],
      ['Missing', f(stats.missing)],
      ['Unique', f(stats.unique)],
    ];
  return [];
}

export interface StatsContext {
  core: Core;
  showStatus(text: string): void;
  showError(text: string): void;
  /** A result to show, with the scope it was measured over. */
  show(stats: ColumnStats, scope: StatsScope): void;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

/** Measures a scope; on success the panel shows the result, on failure the error slot says why. */
export async function describeScope(ctx: StatsContext, scope: StatsScope | null): Promise<void> {
  if (!scope) {
    ctx.showStatus('Open a file to see statistics');
    return;
  }
  try {
    const { col, startRow, endRow } = scope;
    ctx.show(await ctx.core.describeColumn({ col, startRow, endRow }), scope);
  } catch (error) {
    ctx.showError(messageOf(error));
  }
}
