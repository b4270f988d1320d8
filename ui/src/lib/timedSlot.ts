import { writable, type Readable } from 'svelte/store';

export interface TimedSlot extends Readable<string | null> {
  /** Replaces the text and restarts the clearing timer. */
  show(text: string): void;
  dispose(): void;
}

/** A message that clears itself `lifetimeMs` after the last `show`. */
export function createTimedSlot(lifetimeMs: number): TimedSlot {
  const store = writable<string | null>(null);
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    subscribe: store.subscribe,
    show: (text) => {
      clearTimeout(timer);
      store.set(text);
      timer = setTimeout(() => store.set(null), lifetimeMs);
    },
    dispose: () => clearTimeout(timer),
  };
}

export const ERROR_LIFETIME_MS = 5000;
export const STATUS_LIFETIME_MS = 3000;
