// The core's commands as the page calls them: one row per command, with the type of its
// arguments and of its result. Every call goes through `coreOf`, so a command's name is written
// here and nowhere else in the page.

/** A row's place in the document's own order; the single-row commands and search hits use it. */
export type StorageIndex = number;
/** A row's place among the rows that pass the filters; the grid, ranges and fetches use it. */
export type ViewPosition = number;

/** Answer of `new_file`, `open_file_path` and `open_csv_dialog`. */
export interface OpenResult {
  path: string;
  file_name: string;
  headers: string[];
  total_rows: number;
  /** The first rows in storage order. */
  initial_rows: string[][];
}

/** Answer of `save_csv`, `save_csv_dialog` and `export_filtered`. */
export interface SaveResult {
  path: string;
}

/** Answer of `fetch_rows`. */
export interface ChunkResult {
  start: ViewPosition;
  rows: string[][];
  indices: StorageIndex[];
}

/** Answer of the filter commands and of `get_filter_state`: the first rows of the view. */
export interface FilterResult {
  total_rows: number;
  filtered_total: number;
  filter_columns: number[];
  initial_rows: string[][];
  initial_indices: StorageIndex[];
}

/** The fields every answer after a change of many rows carries. */
interface RowsResult {
  total_rows: number;
  /** The first rows in storage order. */
  initial_rows: string[][];
}

/** Answer of `undo` and `redo`. */
export interface UndoRedoResult extends RowsResult {
  headers: string[];
  can_undo: boolean;
  can_redo: boolean;
}

/** Answer of `cut_to_clipboard`; `cut_range` also answers the text it cut. */
export interface CutResult extends RowsResult {
  cut: boolean;
}

/** The answer of work the user stopped or a dialog the user closed: not a failure to report. */
export function isCancelled(error: unknown): boolean {
  return (error instanceof Error ? error.message : String(error)) === 'cancelled';
}

/** Answer of `paste_range` and `paste_from_clipboard`; the pasted rectangle in view positions. */
export interface PasteResult extends RowsResult {
  pasted: boolean;
  start_row: ViewPosition;
  start_col: number;
  end_row: ViewPosition;
  end_col: number;
}

/** Answer of `sort_column`. */
export type SortResult = RowsResult;

/** Answer of `replace_one` and `replace_all`. */
export interface ReplaceResult extends RowsResult {
  count: number;
  can_undo: boolean;
  can_redo: boolean;
}

/** One hit of `search_csv`. */
export interface SearchMatch {
  row: StorageIndex;
  col: number;
}

/**
 * Answer of `search_step`: the hit stepped to, by its position among all hits of the core's last
 * search, its cell, and its view position (null while a filter hides its row), with the number
 * of hits as the core has them now.
 */
export interface HitStep extends SearchMatch {
  index: number;
  view: ViewPosition | null;
  total: number;
}

/** Answer of `search_marks`: the hits in a window of view positions. */
export interface HitMarks {
  total: number;
  hits: { view: ViewPosition; col: number }[];
}

export interface TopValue {
  value: string;
  freq: number;
}

/** Answer of `describe_column`. */
export interface ColumnStats {
  column: number;
  name: string;
  kind: string;
  count: number;
  missing: number;
  mean: number | null;
  median: number | null;
  std: number | null;
  min: number | null;
  max: number | null;
  sum: number | null;
  unique: number | null;
  top: TopValue[];
}

/** A rectangle of the view, inclusive, as the range commands take it. */
export interface RangeArgs {
  startRow: ViewPosition;
  endRow: ViewPosition;
  startCol: number;
  endCol: number;
}

/** The selection a paste lands on, inclusive. */
export interface SelectionArgs {
  selStartRow: ViewPosition;
  selEndRow: ViewPosition;
  selStartCol: number;
  selEndCol: number;
}

type None = Record<string, never>;

/** A command's wire name with its argument and result types; the types exist only for the compiler. */
interface Command<Args, Result> {
  name: string;
  args?: Args;
  result?: Result;
}

const command = <Args, Result>(name: string): Command<Args, Result> => ({ name });

export const COMMANDS = {
  openCsvDialog: command<None, OpenResult>('open_csv_dialog'),
  newFile: command<None, OpenResult>('new_file'),
  fetchRows: command<{ start: ViewPosition; count: number }, ChunkResult>('fetch_rows'),
  updateCell: command<{ row: StorageIndex; col: number; value: string }, null>('update_cell'),
  updateHeader: command<{ col: number; value: string }, null>('update_header'),
  /** Answers the number of rows after the change. */
  addRow: command<None, number>('add_row'),
  deleteRow: command<{ row: StorageIndex }, number>('delete_row'),
  duplicateRow: command<{ row: StorageIndex }, number>('duplicate_row'),
  /** The column commands answer the column names after the change. */
  addColumn: command<None, string[]>('add_column'),
  deleteColumn: command<{ col: number }, string[]>('delete_column'),
  reorderColumn: command<{ from: number; to: number }, string[]>('reorder_column'),
  saveCsv: command<{ path: string }, SaveResult>('save_csv'),
  saveCsvDialog: command<{ defaultName: string }, SaveResult>('save_csv_dialog'),
  searchCsv: command<{ query: string; caseSensitive: boolean }, SearchMatch[]>('search_csv'),
  /** Searches and keeps the hits in the core; answers their number. */
  searchCount: command<{ query: string; caseSensitive: boolean }, number>('search_count'),
  /** The next shown hit after the one at `index`, or the first (last) one when `index` is null. */
  searchStep: command<{ index: number | null; forward: boolean }, HitStep | null>('search_step'),
  searchMarks: command<{ start: ViewPosition; count: number }, HitMarks>('search_marks'),
  replaceAll: command<{ find: string; replace: string; caseSensitive: boolean }, ReplaceResult>('replace_all'),
  replaceOne: command<
    { row: StorageIndex; col: number; find: string; replace: string; caseSensitive: boolean },
    ReplaceResult
  >('replace_one'),
  sortColumn: command<{ col: number; ascending: boolean }, SortResult>('sort_column'),
  setFilter: command<{ column: number; op: string; value: string }, FilterResult>('set_filter'),
  clearFilter: command<{ column: number }, FilterResult>('clear_filter'),
  clearAllFilters: command<None, FilterResult>('clear_all_filters'),
  getFilterState: command<None, FilterResult>('get_filter_state'),
  exportFiltered: command<None, SaveResult>('export_filtered'),
  /** Answers the range as tab-separated text. */
  copyRange: command<RangeArgs, string>('copy_range'),
  cutRange: command<RangeArgs, CutResult & { tsv: string }>('cut_range'),
  pasteRange: command<SelectionArgs & { text: string }, PasteResult>('paste_range'),
  // The same through the system clipboard, which the core writes and reads itself: a large range
  // never travels through the page.
  copyToClipboard: command<RangeArgs, null>('copy_to_clipboard'),
  cutToClipboard: command<RangeArgs, CutResult>('cut_to_clipboard'),
  pasteFromClipboard: command<SelectionArgs, PasteResult>('paste_from_clipboard'),
  describeColumn: command<
    { col: number; startRow: ViewPosition | null; endRow: ViewPosition | null },
    ColumnStats
  >('describe_column'),
  openFilePath: command<{ path: string }, OpenResult>('open_file_path'),
  /** Whether the open file was changed or removed by another program since it was read or saved. */
  fileStatus: command<None, { changed: boolean; missing: boolean }>('file_status'),
  /** Answers true when the user agrees to drop the unsaved changes. */
  confirmDiscard: command<None, boolean>('confirm_discard'),
  undo: command<None, UndoRedoResult>('undo'),
  redo: command<None, UndoRedoResult>('redo'),
  /**
   * Stops the running command and every one queued before it; they answer "cancelled". Not
   * queued itself: it answers at once.
   */
  cancelWork: command<None, null>('cancel_work'),
};

type Table = typeof COMMANDS;
export type CommandKey = keyof Table;
export type ArgsOf<K extends CommandKey> = Table[K] extends Command<infer A, unknown> ? A : never;
export type ResultOf<K extends CommandKey> = Table[K] extends Command<unknown, infer R> ? R : never;

/** Sends a command by its wire name; resolves with its result or rejects with its message text. */
export type Invoke = (name: string, args?: object) => Promise<unknown>;

/** The core as typed methods; a command without arguments is called with none. */
export type Core = {
  [K in CommandKey]: ArgsOf<K> extends None ? () => Promise<ResultOf<K>> : (args: ArgsOf<K>) => Promise<ResultOf<K>>;
};

export function coreOf(invoke: Invoke): Core {
  const entries = Object.entries(COMMANDS).map(([key, { name }]) => [key, (args?: object) => invoke(name, args ?? {})]);
  return Object.fromEntries(entries) as Core;
}
