import { get } from 'svelte/store';
import type { BusyTracker } from './busy';
import type { Core, OpenResult, UndoRedoResult } from './commands';
import { fileNameOf } from './names';
import type { DocumentStore, RecentFilesStore } from './stores';

/** What the file actions need of the grid. */
export interface GridResets {
  loadInitialRows(rows: string[][]): void;
  reloadData(rows: string[][]): Promise<void>;
  flushWrites(): Promise<void>;
}

interface CommandContext {
  core: Core;
  documents: DocumentStore;
  busy: BusyTracker;
  grid(): GridResets | undefined;
}

export interface FileActionContext extends CommandContext {
  recent: RecentFilesStore;
  showError(text: string): void;
  showStatus(text: string): void;
  /** A document was opened or created. */
  loaded(): void;
}

export interface HistoryContext extends CommandContext {
  /** Undo or redo changed what can be undone. */
  historyChanged(canUndo: boolean, canRedo: boolean): void;
}

const CANCELLED = 'cancelled';

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export type FileActions = ReturnType<typeof createFileActions>;

export function createFileActions(ctx: FileActionContext) {
  const { core, documents, busy } = ctx;

  /** Reports a failure, except "cancelled": the user closed a dialog or stopped the work. */
  const report = (error: unknown) => {
    const text = messageOf(error);
    if (text !== CANCELLED) ctx.showError(text);
  };

  const confirmDiscard = async (): Promise<boolean> =>
    !get(documents).isDirty || (await core.confirmDiscard());

  const apply = (result: OpenResult) => {
    documents.set({
      filePath: result.path,
      fileName: result.file_name,
      isDirty: false,
      headers: result.headers,
      totalRows: result.total_rows,
      filteredTotal: null,
    });
    ctx.grid()?.loadInitialRows(result.initial_rows);
    ctx.recent.add(result.path, result.file_name);
    ctx.loaded();
  };

  /** Opens, creates or fails; answers whether a document was loaded. */
  const load = async (label: string, open: () => Promise<OpenResult>) => {
    try {
      apply(await busy.track(label, open()));
      return true;
    } catch (error) {
      report(error);
      return false;
    }
  };

  const saveTo = async (path: string) => {
    try {
      await busy.track(`Saving ${fileNameOf(path)}…`, core.saveCsv({ path }));
      documents.markSaved(path);
    } catch (error) {
      report(error);
    }
  };

  const handleSaveAs = async () => {
    await ctx.grid()?.flushWrites();
    const defaultName = get(documents).fileName || 'untitled.csv';
    try {
      const result = await busy.track('Saving…', core.saveCsvDialog({ defaultName }));
      documents.markSaved(result.path);
    } catch (error) {
      report(error);
    }
  };

  return {
    handleNew: async () => {
      if (await confirmDiscard()) await load('Creating a new file…', core.newFile);
    },
    handleOpen: async () => {
      if (await confirmDiscard()) await load('Opening…', core.openCsvDialog);
    },
    openByPath: async (path: string) =>
      (await confirmDiscard()) && load(`Opening ${fileNameOf(path)}…`, () => core.openFilePath({ path })),
    handleSave: async () => {
      await ctx.grid()?.flushWrites();
      const { filePath } = get(documents);
      if (filePath !== '') await saveTo(filePath);
      else await handleSaveAs();
    },
    handleSaveAs,
    exportFiltered: async () => {
      try {
        const result = await busy.track('Exporting…', core.exportFiltered());
        ctx.showStatus(`Exported to ${result.path}`);
      } catch (error) {
        report(error);
      }
    },
  };
}

/** Undo or redo, run by the page for its buttons, shortcuts and the toast. Failures are silent. */
export async function runUndoRedo(ctx: HistoryContext, cmd: 'undo' | 'redo'): Promise<void> {
  const { core, documents, busy } = ctx;
  let result: UndoRedoResult;
  try {
    result = await busy.track(cmd === 'undo' ? 'Undoing…' : 'Redoing…', core[cmd]());
  } catch {
    return; // Nothing to undo or redo is not worth a message.
  }
  documents.update((doc) => ({ ...doc, headers: result.headers, totalRows: result.total_rows, isDirty: true }));
  try {
    await ctx.grid()?.reloadData(result.initial_rows);
  } catch {
    // The reload's own filter refresh failing leaves the rows as the reset put them.
  }
  ctx.historyChanged(result.can_undo, result.can_redo);
}

export type SaveChangesAnswer = 'save' | 'discard' | 'cancel';

/**
 * The end of a held-back close: answers whether the window may now be destroyed. Saving that
 * leaves the document dirty (a failure, or a cancelled first save) keeps the window open.
 */
export async function closeAfterAnswer(
  answer: SaveChangesAnswer,
  save: () => Promise<void>,
  isDirty: () => boolean,
): Promise<boolean> {
  if (answer === 'cancel') return false;
  if (answer === 'save') await save();
  return answer === 'discard' || !isDirty();
}
