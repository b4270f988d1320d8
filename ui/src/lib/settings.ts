// The page's settings in the web view's local storage. No framework code: the start-up script
// reads them too, before the page's script has loaded.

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

export type Theme = 'light' | 'dark';
export const THEME_KEY = 'veldra-theme';

/** Only the exact text "light" chooses the light theme. */
export function readTheme(storage: KeyValueStorage): Theme {
  return readItem(storage, THEME_KEY) === 'light' ? 'light' : 'dark';
}
