import { writable, type Readable } from 'svelte/store';

export const BUSY_DELAY_MS = 300;

/** How far the running command has come, as the core reports it (after its first 300 ms). */
export interface Progress {
  task: string;
  done: number;
  total: number;
}

/** What the status bar's busy slot shows: a label, and a percentage once the core reports one. */
export interface BusyState {
  label: string;
  percent: number | null;
}

/** Names of the core's long tasks, for work the page did not name itself. */
export const TASK_LABELS: Record<string, string> = {
  open: 'Opening…',
  save: 'Saving…',
  export: 'Exporting…',
  sort: 'Sorting…',
  replace: 'Replacing…',
  search: 'Searching…',
  copy: 'Copying…',
  cut: 'Cutting…',
  paste: 'Pasting…',
};

/** A `progress` event's payload, or null when it is not one. */
export function progressOf(payload: unknown): Progress | null {
  const { task, done, total } = (payload ?? {}) as Record<string, unknown>;
  const count = (n: unknown): n is number => typeof n === 'number' && Number.isFinite(n) && n >= 0;
  return typeof task === 'string' && count(done) && count(total) ? { task, done, total } : null;
}

/** Whole percent done, never above 100; a report without a total counts as none done. */
export function percentOf({ done, total }: Progress): number {
  return total > 0 ? Math.min(100, Math.max(0, Math.floor((done * 100) / total))) : 0;
}

/** The busy slot's text, e.g. "Opening data.csv… 42 %". */
export function busyText({ label, percent }: BusyState): string {
  return percent === null ? label : `${label} ${percent} %`;
}

export interface BusyTracker extends Readable<BusyState | null> {
  /** Runs `work`; while it has been pending for more than the delay, `label` is published. */
  track<T>(label: string, work: Promise<T>): Promise<T>;
  /** A progress report of the command that runs now. */
  progress(report: Progress): void;
  /** A command has answered: the progress reported until now was its own and is over. */
  answered(): void;
}

/**
 * Names the long-running command the user is waiting for; the latest one shown wins. Progress
 * reports make the display determinate; they name their own task when the page named none.
 */
export function createBusyTracker(delayMs = BUSY_DELAY_MS): BusyTracker {
  const store = writable<BusyState | null>(null);
  const pending: { label: string }[] = [];
  const shown: { label: string }[] = [];
  let report: Progress | null = null;
  const publish = () => {
    if (report) {
      const label = pending.at(-1)?.label ?? TASK_LABELS[report.task] ?? 'Working…';
      store.set({ label, percent: percentOf(report) });
    } else {
      const label = shown.at(-1)?.label;
      store.set(label === undefined ? null : { label, percent: null });
    }
  };
  const drop = (list: { label: string }[], entry: { label: string }) => {
    const at = list.indexOf(entry);
    if (at >= 0) list.splice(at, 1);
  };
  return {
    subscribe: store.subscribe,
    track: async (label, work) => {
      const entry = { label };
      pending.push(entry);
      const timer = setTimeout(() => {
        shown.push(entry);
        publish();
      }, delayMs);
      try {
        return await work;
      } finally {
        clearTimeout(timer);
        drop(pending, entry);
        drop(shown, entry);
        publish();
      }
    },
    progress: (next) => {
      report = next;
      publish();
    },
    answered: () => {
      if (report === null) return;
      report = null;
      publish();
    },
  };
}

