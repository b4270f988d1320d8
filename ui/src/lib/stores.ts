import { writable, type Readable, type Writable } from 'svelte/store';
import { initialDocument, type DocumentState } from './document';
import { fileNameOf } from './names';
import { parseRecent, RECENT_KEY, withoutRecent, withRecent, type RecentFile } from './recent';

/** The part of the web view's local storage the stores need. */
export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
}

export function readItem(storage: KeyValueStorage, key: string): string | null {
  try {
    return storage.getItem(key);
  } catch {
    return null;
  }
}

export function writeItem(storage: KeyValueStorage, key: string, value: string): void {
  try {
    storage.setItem(key, value);
  } catch {
    // A full or blocked storage costs only persistence; the page keeps working.
  }
}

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

export type Theme = 'light' | 'dark';
export const THEME_KEY = 'veldra-theme';

export interface ThemeStore extends Readable<Theme> {
  toggle(): void;
}

/** Reads the stored theme and applies it to `root` at once and on every change. */
export function createThemeStore(storage: KeyValueStorage, root: HTMLElement): ThemeStore {
  let theme: Theme = readItem(storage, THEME_KEY) === 'light' ? 'light' : 'dark';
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
