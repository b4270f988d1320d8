import { get, writable, type Readable } from 'svelte/store';
import type { Core } from './commands';
import { fileNameOf } from './names';
import type { DocumentStore } from './stores';

/** What another program did to the open file: wrote over it, or took it away (deleted, renamed). */
export type DiskChangeKind = 'changed' | 'missing';

/** A change on disk of the file at `path`, as the status bar tells it. */
export interface DiskChange {
  kind: DiskChangeKind;
  path: string;
  text: string;
}

export function diskChangeText(kind: DiskChangeKind, path: string): string {
  const name = fileNameOf(path);
  return kind === 'changed' ? `${name} changed on disk` : `${name} was moved or deleted`;
}

export interface DiskWatchDeps {
  core: Pick<Core, 'fileStatus'>;
  documents: DocumentStore;
  /** Opens the file again, asking about unsaved changes first; answers whether it did. */
  reopen(path: string): Promise<boolean>;
}

export interface DiskWatch extends Readable<DiskChange | null> {
  /** Looks at the open file on disk; the window calls it when it gets the focus back. */
  check(): Promise<void>;
  /** Opens the changed file again. */
  reload(): Promise<void>;
  dispose(): void;
}

/**
 * Notices when another program changed or removed the open file. The notice is about one file
 * and holds only while it is true: another document drops it at once, and a document that became
 * clean (saved, or opened again) is looked at again.
 */
export function createDiskWatch(deps: DiskWatchDeps): DiskWatch {
  const notice = writable<DiskChange | null>(null);
  // Only the latest look counts: an older answer may describe the file before a save.
  let looks = 0;

  async function check() {
    const { filePath } = get(deps.documents);
    const look = ++looks;
    if (filePath === '') return notice.set(null);
    let status: { changed: boolean; missing: boolean };
    try {
      status = await deps.core.fileStatus();
    } catch {
      return; // no document any more; the next one is looked at afresh
    }
    if (look !== looks) return;
    const kind: DiskChangeKind | null = status.missing ? 'missing' : status.changed ? 'changed' : null;
    notice.set(kind && { kind, path: filePath, text: diskChangeText(kind, filePath) });
  }

  const unsubscribe = deps.documents.subscribe(({ filePath, isDirty }) => {
    const shown = get(notice);
    if (!shown) return;
    if (shown.path !== filePath) {
      looks++;
      notice.set(null);
    } else if (!isDirty) {
      void check();
    }
  });

  return {
    subscribe: notice.subscribe,
    check,
    reload: async () => {
      const shown = get(notice);
      if (shown?.kind === 'changed') await deps.reopen(shown.path);
    },
    dispose: unsubscribe,
  };
}
