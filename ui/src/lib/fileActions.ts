import { get } from 'svelte/store';
import type { BusyTracker } from './busy';
import { isCancelled, type OpenResult } from './commands';
import { fileNameOf } from './names';
import type { OpenDocument } from './openDocument';
import type { RecentFilesStore } from './stores';

/** The document operations the file actions run. */
export type FileDocument = Pick<
  OpenDocument,
  | 'documents'
  | 'confirmDiscard'
  | 'newFile'
  | 'openCsvDialog'
  | 'openFilePath'
  | 'saveCsv'
  | 'saveCsvDialog'
  | 'exportFiltered'
  | 'undo'
  | 'redo'
>;

export interface FileActionContext {
  doc: FileDocument;
  recent: RecentFilesStore;
  busy: BusyTracker;
  /** Commits a cell or header editor that has the focus, so that its text is saved too. */
  commitEditor(): void;
  showError(text: string): void;
  showStatus(text: string): void;
}

function messageOf(error: unknown): string {
  return error instanceof Error ? error.message : String(error);
}

export type FileActions = ReturnType<typeof createFileActions>;

export function createFileActions(ctx: FileActionContext) {
  const { doc, busy } = ctx;
  const documents = doc.documents;

  /** Reports a failure, except "cancelled": the user closed a dialog or stopped the work. */
  const report = (error: unknown) => {
    if (!isCancelled(error)) ctx.showError(messageOf(error));
  };

  /** Opens, creates or fails; answers whether a document was loaded. */
  const load = async (label: string, open: () => Promise<OpenResult>) => {
    try {
      const result = await busy.track(label, open());
      ctx.recent.add(result.path, result.file_name);
      return true;
    } catch (error) {
      report(error);
      return false;
    }
  };

  const saveTo = async (path: string) => {
    try {
      await busy.track(`Saving ${fileNameOf(path)}…`, doc.saveCsv(path));
    } catch (error) {
      report(error);
    }
  };

  // An open editor commits first, so that the text being typed is saved too.
  const handleSaveAs = async () => {
    ctx.commitEditor();
    try {
      await busy.track('Saving…', doc.saveCsvDialog(get(documents).fileName || 'untitled.csv'));
    } catch (error) {
      report(error);
    }
  };

  return {
    handleNew: async () => {
      if (await doc.confirmDiscard()) await load('Creating a new file…', doc.newFile);
    },
    handleOpen: async () => {
      if (await doc.confirmDiscard()) await load('Opening…', doc.openCsvDialog);
    },
    openByPath: async (path: string) =>
      (await doc.confirmDiscard()) && load(`Opening ${fileNameOf(path)}…`, () => doc.openFilePath(path)),
    handleSave: async () => {
      ctx.commitEditor();
      const { filePath } = get(documents);
      if (filePath !== '') await saveTo(filePath);
      else await handleSaveAs();
    },
    handleSaveAs,
    exportFiltered: async () => {
      try {
        ctx.showStatus(`Exported to ${await busy.track('Exporting…', doc.exportFiltered())}`);
      } catch (error) {
        report(error);
      }
    },
    /** Undo or redo, for the buttons, the shortcuts and the toast. Failures are silent. */
    history: async (step: 'undo' | 'redo') => {
      try {
        await busy.track(step === 'undo' ? 'Undoing…' : 'Redoing…', doc[step]());
      } catch {
        // Nothing to undo or redo is not worth a message.
      }
    },
  };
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
