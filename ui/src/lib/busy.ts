import { writable, type Readable } from 'svelte/store';

export const BUSY_DELAY_MS = 300;

export interface BusyTracker extends Readable<string | null> {
  /** Runs `work`; while it has been pending for more than the delay, `label` is published. */
  track<T>(label: string, work: Promise<T>): Promise<T>;
}

/** Names the long-running command the user is waiting for; the latest one shown wins. */
export function createBusyTracker(delayMs = BUSY_DELAY_MS): BusyTracker {
  const store = writable<string | null>(null);
  const shown: { label: string }[] = [];
  const publish = () => store.set(shown.at(-1)?.label ?? null);
  return {
    subscribe: store.subscribe,
    track: async (label, work) => {
      const entry = { label };
      const timer = setTimeout(() => {
        shown.push(entry);
        publish();
      }, delayMs);
      try {
        return await work;
      } finally {
        clearTimeout(timer);
        const at = shown.indexOf(entry);
        if (at >= 0) {
          shown.splice(at, 1);
          publish();
        }
      }
    },
  };
}
