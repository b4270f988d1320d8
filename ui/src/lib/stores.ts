import { writable, type Readable, type Writable } from 'svelte/store';
import { initialDocument, type DocumentState } from './document';
import { fileNameOf } from './names';
import { parseRecent, RECENT_KEY, withoutRecent, withRecent, type RecentFile } from './recent';
import { readItem, readTheme, writeItem, THEME_KEY, type KeyValueStorage, type Theme } from './settings';

export interface DocumentStore extends Writable<DocumentState> {
  markDirty(): void;
  markSaved(path: string): void;
}

export function createDocumentStore(): DocumentStore {
  const store = writable<DocumentState>(initialDocument);
  return {
    ...store,
    markDirty: () => store.update((doc) => (doc.isDirty ? doc : { ...doc, isDirty: true })),
    markSaved: (path) =>
      store.update((doc) => ({ ...doc, filePath: path, fileName: fileNameOf(path), isDirty: false })),
  };
}

export interface RecentFilesStore extends Readable<RecentFile[]> {
  add(path: string, name: string): void;
  remove(path: string): void;
}

export function createRecentFilesStore(storage: KeyValueStorage): RecentFilesStore {
  const store = writable(parseRecent(readItem(storage, RECENT_KEY)));
  // Each change starts from the stored list, so that another window's additions survive.
  const change = (edit: (list: RecentFile[]) => RecentFile[]) => {
    const list = edit(parseRecent(readItem(storage, RECENT_KEY)));
    writeItem(storage, RECENT_KEY, JSON.stringify(list));
    store.set(list);
  };
  return {
    subscribe: store.subscribe,
    add: (path, name) => {
      if (path !== '') change((list) => withRecent(list, path, name));
    },
    remove: (path) => change((list) => withoutRecent(list, path)),
  };
}

export interface ThemeStore extends Readable<Theme> {
  toggle(): void;
}

/** Reads the stored theme and applies it to `root` at once and on every change. */
export function createThemeStore(storage: KeyValueStorage, root: HTMLElement): ThemeStore {
  let theme = readTheme(storage);
  const store = writable(theme);
  root.dataset.theme = theme;
  return {
    subscribe: store.subscribe,
    toggle: () => {
      theme = theme === 'light' ? 'dark' : 'light';
      writeItem(storage, THEME_KEY, theme);
      root.dataset.theme = theme;
      store.set(theme);
    },
  };
}
