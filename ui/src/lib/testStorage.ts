import type { KeyValueStorage } from './settings';

/** An in-memory stand-in for the web view's local storage. */
export function memoryStorage(initial: Record<string, string> = {}): KeyValueStorage & { failWrites: boolean } {
  const items = new Map(Object.entries(initial));
  return {
    failWrites: false,
    getItem: (key) => items.get(key) ?? null,
    setItem(key, value) {
      if (this.failWrites) throw new Error('QuotaExceededError');
      items.set(key, value);
    },
  };
}
