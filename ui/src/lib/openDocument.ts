import { get, writable } from 'svelte/store';
import {
  isCancelled,
  type Core,
  type FilterResult,
  type OpenResult,
  type RangeArgs,
  type ReplaceResult,
  type StorageIndex,
  type UndoRedoResult,
  type ViewPosition,
} from './commands';
import { measureAll, measuredWidth, reconcileWidths, type MeasureText } from './columns';
import { cursorAfterDelete, deletedColumnText, indexAfterMove, moveItem, nextSortAscending, sortAfterDelete } from './columnOps';
import { viewCount } from './document';
import { deletedRowText, type RangeSize } from './editing';
import { RowCache } from './rowCache';
import {
  collapse,
  initialSelection,
  moveTo,
  rectOf,
  selectAll as selectEverything,
  usable, type CellPos, type Selection } from './selection';
import type { DocumentStore } from './stores';
import { WriteTracker } from './writes';

export interface ColumnFilter {
  op: string;
  value: string;
}

export interface SortState {
  col: number;
  ascending: boolean;
}

export interface HistoryFlags {
  canUndo: boolean;
  canRedo: boolean;
}

/**
 * What the grid is asked to do with the viewport after a command: bring a cell into view (and
 * give it the keyboard focus with `focus`), or scroll to the top or the bottom. `also` is a row
 * next to the cell that should be seen with it, such as a copy just made below it. `seq` makes two
 * equal requests differ.
 */
export type ViewRequest =
  | { kind: 'cell'; cell: CellPos; focus: boolean; also?: ViewPosition; seq: number }
  | { kind: 'top' | 'bottom'; seq: number };

export interface OpenDocumentDeps {
  core: Core;
  documents: DocumentStore;
  measure: MeasureText;
  /** A row or a column was deleted; the text names it. */
  deleted?(text: string): void;
  /** Rows or columns changed order, so search hits no longer hold. */
  reordered?(): void;
  /** Failures of edit commands go to the console only. */
  log?(what: string, error: unknown): void;
  /** An edit was refused; the text says why. */
  refused?(text: string): void;
}

/** Why an edit asked for while rows or columns move was not made. */
export const SETTLING_REFUSAL = 'Edit not applied: rows were still moving';

/** Any answer that replaces the rows the page holds. */
interface RowsResult {
  total_rows: number;
  initial_rows: string[][];
  /** Present while filters exist: the first rows of the view. */
  filter_state?: FilterResult;
}

const NO_HISTORY: HistoryFlags = { canUndo: false, canRedo: false };

/**
 * The document open on the page: its row cache, pending writes, filters, sort mark, selection,
 * column widths, undo and redo flags, and one method per core command. Each method sends its
 * command and applies the answer to the stores; components only draw the stores and call these.
 */
export class OpenDocument {
  readonly documents: DocumentStore;
  /** Bumped whenever the cached rows change, so that the drawn rows are read again. */
  readonly rowsVersion = writable(0);
  readonly cache: RowCache;
  readonly filters = writable(new Map<number, ColumnFilter>());
  readonly sort = writable<SortState | null>(null);
  readonly history = writable<HistoryFlags>(NO_HISTORY);
  readonly selection = writable<Selection>(initialSelection);
  readonly widths = writable<number[]>([]);
  readonly viewRequest = writable<ViewRequest | null>(null);

  readonly #core: Core;
  readonly #writes = new WriteTracker();
  #requests = 0;
  #moves = 0;

  constructor(private readonly deps: OpenDocumentDeps) {
    this.#core = deps.core;
    this.documents = deps.documents;
    this.cache = new RowCache(
      (start, count) => this.#core.fetchRows({ start, count }),
      () => this.rowsVersion.update((v) => v + 1),
    );
  }

  // State read by the methods.

  get #doc() {
    return get(this.documents);
  }

  get viewCount(): number {
    return viewCount(this.#doc);
  }

  get #columnCount(): number {
    return this.#doc.headers.length;
  }

  get #filtered(): boolean {
    return get(this.filters).size > 0;
  }

  get #cursor(): CellPos {
    return get(this.selection).cursor;
  }

  /**
   * True while rows or columns may move under the view (a sort, an undo, a filter, an open…):
   * an edit aimed at a view position then would land on whatever comes to lie there, so it is
   * refused instead. A keystroke must never change a cell the user did not see.
   */
  get settling(): boolean {
    return this.#moves > 0;
  }

  /** True, after telling the user, when an edit must wait for the view to settle. */
  #refusedWhileSettling(): boolean {
    if (this.settling) this.deps.refused?.(SETTLING_REFUSAL);
    return this.settling;
  }

  /** Whether a cell editor may open now; when not, the user is told why before typing more. */
  mayEdit(): boolean {
    return !this.#refusedWhileSettling();
  }

  /** Runs work that moves rows or columns, after the edits already sent, and marks the view as settling. */
  async #moving<T>(work: () => Promise<T>): Promise<T> {
    this.#moves += 1;
    try {
      await this.#writes.flush();
      return await work();
    } finally {
      this.#moves -= 1;
    }
  }

  /** Work the user stopped did not fail. */
  #log(what: string, error: unknown) {
    if (isCancelled(error)) return;
    (this.deps.log ?? ((w, e) => console.error(`${w} failed:`, e)))(what, error);
  }

  #request(change: { kind: 'cell'; cell: CellPos; focus: boolean; also?: ViewPosition } | { kind: 'top' | 'bottom' }) {
    this.viewRequest.set({ ...change, seq: ++this.#requests } as ViewRequest);
  }

  /** Something changed in the core that can be undone. */
  #changed() {
    this.documents.markDirty();
    this.history.set({ canUndo: true, canRedo: false });
  }

  #deactivate() {
    this.selection.update((s) => collapse(s, false));
  }

  #setHeaders(headers: string[]) {
    this.documents.update((doc) => ({ ...doc, headers }));
    this.widths.update((widths) => reconcileWidths(headers, widths, this.deps.measure));
  }

  // Selection and focus, for the grid, the toolbar and the shortcuts.

  /** Moves the cursor, brings the cell into view and, once drawn, gives it the keyboard focus. */
  focusCell(row: ViewPosition, col: number, extend = false) {
    this.selection.update((s) => moveTo(s, { row, col }, extend));
    this.#request({ kind: 'cell', cell: { row, col }, focus: true });
  }

  /** Gives the keyboard back to the cursor's cell without changing the selection; `also` is seen with it. */
  focusCursor(also?: ViewPosition) {
    const count = this.viewCount;
    if (count === 0 || this.#columnCount === 0) return;
    const { row, col } = this.#cursor;
    this.#request({ kind: 'cell', cell: { row: Math.min(row, count - 1), col: Math.min(col, this.#columnCount - 1) }, focus: true, also });
  }

  /**
   * A move key pressed while no cell has the keys brings them back to the cursor. A selection
   * hidden by a change of the rows (which left its anchor on the cursor) is shown again: the cell
   * that takes the next key must be the one the user sees marked.
   */
  resumeAtCursor() {
    this.selection.update((s) => ({ ...s, active: true }));
    this.focusCursor();
  }

  /** Selects a cell and brings it into view without moving the keyboard focus (search hits). */
  selectCell(row: ViewPosition, col: number) {
    this.selection.update((s) => moveTo(s, { row, col }, false));
    this.#request({ kind: 'cell', cell: { row, col }, focus: false });
  }

  hasSelection(): boolean {
    return usable(get(this.selection), this.viewCount, this.#columnCount);
  }

  selectAll() {
    this.selection.update((s) => selectEverything(s, this.viewCount, this.#columnCount));
  }

  goToFirstRow() {
    if (this.#doc.totalRows > 0) this.focusCell(0, this.#cursor.col);
  }

  goToLastRow() {
    const count = this.viewCount;
    if (count > 0) this.focusCell(count - 1, this.#cursor.col);
  }

  resizeColumn(col: number, width: number) {
    this.widths.update((widths) => widths.map((w, i) => (i === col ? width : w)));
  }

  // Resets of the rows.

  /** Rows of the view with their storage indices: the cache, the counts and the filters follow. */
  #applyFilterState(result: FilterResult) {
    this.cache.reset(result.initial_rows, result.initial_indices);
    this.documents.update((doc) => ({
      ...doc,
      totalRows: result.total_rows,
      filteredTotal: result.filter_columns.length > 0 ? result.filtered_total : null,
    }));
    const kept = new Set(result.filter_columns);
    const filters = get(this.filters);
    if ([...filters.keys()].some((col) => !kept.has(col))) {
      this.filters.set(new Map([...filters].filter(([col]) => kept.has(col))));
    }
  }

  /**
   * After a change of many rows. While filters exist the answer carries the view's first rows,
   * so that storage-order rows are never shown as the view, not even for one frame.
   */
  #applyRows(result: RowsResult) {
    if (result.filter_state) this.#applyFilterState(result.filter_state);
    else {
      this.cache.reset(result.initial_rows);
      this.documents.update((doc) => ({ ...doc, totalRows: result.total_rows, filteredTotal: null }));
      if (this.#filtered) this.filters.set(new Map());
    }
    this.documents.markDirty();
    this.sort.set(null);
    this.#deactivate();
  }

  #applyOpen(result: OpenResult) {
    this.documents.set({
      filePath: result.path,
      fileName: result.file_name,
      isDirty: false,
      headers: result.headers,
      totalRows: result.total_rows,
      filteredTotal: null,
    });
    this.cache.reset(result.initial_rows);
    this.widths.set(measureAll(result.headers, this.deps.measure));
    this.filters.set(new Map());
    this.sort.set(null);
    this.history.set(NO_HISTORY);
    this.selection.set(initialSelection);
    this.#request({ kind: 'top' });
    this.focusCell(0, 0);
  }

  /** Asks for the filter state while a filter is active; a failure keeps the rows as they are. */
  async getFilterState(): Promise<void> {
    if (!this.#filtered) return;
    try {
      this.#applyFilterState(await this.#core.getFilterState());
    } catch {
      // Silent: the rows shown are still usable.
    }
  }

  // File commands. Failures reach the caller, which says what went wrong.

  /** True when there are no unsaved changes or the user agrees to drop them. */
  async confirmDiscard(): Promise<boolean> {
    return !this.#doc.isDirty || (await this.#core.confirmDiscard());
  }

  #open(opening: () => Promise<OpenResult>): Promise<OpenResult> {
    return this.#moving(async () => {
      const result = await opening();
      this.#applyOpen(result);
      return result;
    });
  }

  newFile = () => this.#open(() => this.#core.newFile());
  openCsvDialog = () => this.#open(() => this.#core.openCsvDialog());
  openFilePath = (path: string) => this.#open(() => this.#core.openFilePath({ path }));

  /** Resolves once every cell and header write sent so far has settled. */
  flushWrites(): Promise<void> {
    return this.#writes.flush();
  }

  async saveCsv(path: string): Promise<void> {
    await this.flushWrites();
    await this.#core.saveCsv({ path });
    this.documents.markSaved(path);
  }

  async saveCsvDialog(defaultName: string): Promise<void> {
    await this.flushWrites();
    const result = await this.#core.saveCsvDialog({ defaultName });
    this.documents.markSaved(result.path);
  }

  /** Answers the path written. */
  async exportFiltered(): Promise<string> {
    return (await this.#core.exportFiltered()).path;
  }

  // History.

  #step(run: () => Promise<UndoRedoResult>) {
    return this.#moving(async () => {
      const result = await run();
      this.#setHeaders(result.headers);
      this.#applyRows(result);
      this.history.set({ canUndo: result.can_undo, canRedo: result.can_redo });
    });
  }

  undo = () => this.#step(this.#core.undo);
  redo = () => this.#step(this.#core.redo);

  // Cells, headers and rows.

  /**
   * The storage index of a view position. While a filter is active a row whose chunk has not
   * arrived has no known index; its chunk is fetched first rather than guessing from the position.
   */
  async #storageOf(view: ViewPosition): Promise<StorageIndex> {
    const index = await this.cache.knownStorageIndex(view, this.#filtered);
    if (index === null) throw new Error(`row ${view + 1} of the view is not known to the page`);
    return index;
  }

  /** Shows the text at once and sends it; a save started from here on waits for it. */
  updateCell(view: ViewPosition, col: number, value: string): Promise<void> {
    if (this.#refusedWhileSettling()) return Promise.resolve();
    this.cache.setCell(view, col, value);
    this.documents.markDirty();
    const write = this.#writes.track(
      (async () => {
        await this.#core.updateCell({ row: await this.#storageOf(view), col, value });
        this.#changed();
        await this.getFilterState();
      })(),
    );
    return write.catch((error) => this.#log('Writing a cell', error));
  }

  updateHeader(col: number, value: string): Promise<void> {
    if (this.#refusedWhileSettling()) return Promise.resolve();
    const write = this.#writes.track(this.#core.updateHeader({ col, value }));
    return write.then(
      () => {
        this.documents.update((doc) => ({ ...doc, headers: doc.headers.map((h, i) => (i === col ? value : h)) }));
        this.#changed();
      },
      (error) => this.#log('Renaming a column', error),
    );
  }

  /** Adds an empty row at the end and puts the cursor on it. */
  async addRow(): Promise<void> {
    try {
      const total = await this.#core.addRow();
      this.cache.setRow(total - 1, this.#doc.headers.map(() => ''));
      this.documents.update((doc) => ({ ...doc, totalRows: total }));
      this.#changed();
      this.#request({ kind: 'bottom' });
      this.focusCell(this.viewCount - 1, Math.min(this.#cursor.col, Math.max(0, this.#columnCount - 1)));
    } catch (error) {
      this.#log('Adding a row', error);
    }
  }

  /**
   * After a row deletion or duplication: a filtered view asks the core, else the cache shifts.
   * `also` is a row to show next to the cursor, such as the copy.
   */
  async #afterRowChange(total: number, shift: () => void, also?: ViewPosition) {
    if (this.#filtered) await this.getFilterState();
    else {
      shift();
      this.documents.update((doc) => ({ ...doc, totalRows: total }));
    }
    this.#changed();
    this.#deactivate();
    this.focusCursor(also);
  }

  async deleteRow(view: ViewPosition): Promise<void> {
    if (this.#refusedWhileSettling()) return;
    try {
      await this.#moving(async () => {
        const storage = await this.#storageOf(view);
        const total = await this.#core.deleteRow({ row: storage });
        await this.#afterRowChange(total, () => this.cache.removeRow(view));
        this.deps.deleted?.(deletedRowText(storage));
      });
    } catch (error) {
      this.#log('Deleting a row', error);
    }
  }

  /** Duplicates the cursor's row, when it lies within the view. */
  async duplicateRow(): Promise<void> {
    const view = this.#cursor.row;
    if (this.#refusedWhileSettling() || view < 0 || view >= this.viewCount) return;
    try {
      await this.#moving(async () => {
        const total = await this.#core.duplicateRow({ row: await this.#storageOf(view) });
        // The copy lands right below the cursor's row, where the user must see it appear.
        await this.#afterRowChange(total, () => this.cache.duplicateRow(view), view + 1);
      });
    } catch (error) {
      this.#log('Duplicating a row', error);
    }
  }

  // Columns.

  async addColumn(): Promise<void> {
    try {
      const names = await this.#core.addColumn();
      this.cache.mapRows((row) => [...row, '']);
      this.widths.update((widths) => [...widths, measuredWidth(names.at(-1) ?? '', this.deps.measure)]);
      this.documents.update((doc) => ({ ...doc, headers: names }));
      this.#changed();
    } catch (error) {
      this.#log('Adding a column', error);
    }
  }

  /**
   * The core drops every filter when columns are deleted or moved; a filtered cache no longer
   * matches its order, so the window fetches its rows again.
   */
  #afterColumnChange(names: string[], cursorCol: number) {
    const had = this.#filtered;
    this.filters.set(new Map());
    if (had) this.cache.clear();
    this.selection.update((s) => collapse({ ...s, cursor: { row: s.cursor.row, col: cursorCol } }, false));
    this.documents.update((doc) => ({ ...doc, headers: names, filteredTotal: null }));
    this.#changed();
  }

  async deleteColumn(col: number): Promise<void> {
    if (this.#refusedWhileSettling()) return;
    const text = deletedColumnText(this.#doc.headers, col);
    try {
      const names = await this.#moving(() => this.#core.deleteColumn({ col }));
      this.cache.mapRows((row) => row.filter((_, i) => i !== col));
      this.widths.update((widths) => widths.filter((_, i) => i !== col));
      this.sort.update((sort) => {
        const kept = sortAfterDelete(sort?.col ?? null, col);
        return sort && kept !== null ? { ...sort, col: kept } : null;
      });
      this.#afterColumnChange(names, cursorAfterDelete(this.#cursor.col, col, names.length));
      this.deps.deleted?.(text);
    } catch (error) {
      this.#log('Deleting a column', error);
    }
  }

  /** Answers whether the column moved. */
  async reorderColumn(from: number, to: number): Promise<boolean> {
    try {
      if (this.#refusedWhileSettling()) return false;
      const names = await this.#moving(() => this.#core.reorderColumn({ from, to }));
      this.widths.update((widths) => moveItem(widths, from, to));
      this.cache.mapRows((row) => moveItem(row, from, to));
      this.sort.update((sort) => (sort ? { ...sort, col: indexAfterMove(sort.col, from, to) } : null));
      this.#afterColumnChange(names, indexAfterMove(this.#cursor.col, from, to));
      this.deps.reordered?.();
      return true;
    } catch (error) {
      this.#log('Moving a column', error);
      return false;
    }
  }

  // Sorting and filters.

  async sortColumn(col: number): Promise<void> {
    const current = get(this.sort);
    const ascending = nextSortAscending(current?.col ?? null, current?.ascending ?? true, col);
    try {
      this.#applyRows(await this.#moving(() => this.#core.sortColumn({ col, ascending })));
      this.sort.set({ col, ascending });
      this.#changed();
      this.#request({ kind: 'top' });
      this.deps.reordered?.();
    } catch (error) {
      this.#log('Sorting', error);
    }
  }

  async setFilter(column: number, op: string, value: string): Promise<void> {
    try {
      const result = await this.#moving(() => this.#core.setFilter({ column, op, value }));
      this.filters.update((filters) => new Map(filters).set(column, { op, value }));
      this.#applyFilterState(result);
      this.#deactivate();
      this.#request({ kind: 'top' });
    } catch (error) {
      this.#log('Setting a filter', error);
    }
  }

  async clearFilter(column: number): Promise<void> {
    try {
      this.#applyFilterState(await this.#moving(() => this.#core.clearFilter({ column })));
      this.#deactivate();
    } catch (error) {
      this.#log('Clearing a filter', error);
    }
  }

  async clearAllFilters(): Promise<void> {
    try {
      this.#applyFilterState(await this.#moving(() => this.#core.clearAllFilters()));
      this.#deactivate();
    } catch (error) {
      this.#log('Clearing the filters', error);
    }
  }

  // Search and replace.

  /** The search bar replaced text: the rows and the history follow its answer. */
  applyReplaced(result: ReplaceResult) {
    if (result.count === 0) return;
    this.#applyRows(result);
    this.history.set({ canUndo: result.can_undo, canRedo: result.can_redo });
  }

  // Clipboard ranges.

  #range(): RangeArgs {
    const rect = rectOf(get(this.selection));
    return { startRow: rect.top, endRow: rect.bottom, startCol: rect.left, endCol: rect.right };
  }

  static #sizeOf(range: RangeArgs): RangeSize {
    return { rows: range.endRow - range.startRow + 1, cols: range.endCol - range.startCol + 1 };
  }

  /**
   * The range goes to the system clipboard inside the core: a whole table is hundreds of
   * megabytes, far too much to carry through the page. Answers the size copied, or null.
   */
  async copyRange(): Promise<RangeSize | null> {
    if (!this.hasSelection()) return null;
    const range = this.#range();
    try {
      await this.#core.copyToClipboard(range);
      return OpenDocument.#sizeOf(range);
    } catch (error) {
      this.#log('Copying', error);
      return null;
    }
  }

  async cutRange(): Promise<RangeSize | null> {
    if (this.#refusedWhileSettling() || !this.hasSelection()) return null;
    const range = this.#range();
    try {
      const result = await this.#core.cutToClipboard(range);
      if (result.cut) {
        this.#applyRows(result);
        const corner = { row: range.startRow, col: range.startCol };
        this.selection.set({ anchor: corner, cursor: corner, active: true });
        this.#changed();
      }
      return OpenDocument.#sizeOf(range);
    } catch (error) {
      this.#log('Cutting', error);
      return null;
    }
  }

  /** Pastes the system clipboard's text at the selection; an empty clipboard pastes nothing. */
  async pasteRange(): Promise<RangeSize | null> {
    if (this.#refusedWhileSettling() || !get(this.selection).active || this.#columnCount === 0) return null;
    const range = this.#range();
    try {
      const result = await this.#core.pasteFromClipboard({
        selStartRow: range.startRow,
        selEndRow: range.endRow,
        selStartCol: range.startCol,
        selEndCol: range.endCol,
      });
      if (!result.pasted) return null;
      this.#applyRows(result);
      this.selection.set({
        anchor: { row: result.start_row, col: result.start_col },
        cursor: { row: result.end_row, col: result.end_col },
        active: true,
      });
      this.#changed();
      return { rows: result.end_row - result.start_row + 1, cols: result.end_col - result.start_col + 1 };
    } catch (error) {
      this.#log('Pasting', error);
      return null;
    }
  }
}

