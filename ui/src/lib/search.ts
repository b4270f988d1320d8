import { writable, type Readable } from 'svelte/store';
import type { Core, HitStep, ReplaceResult } from './commands';

/**
 * One hit of the core's last search: its position among all hits, its cell by storage index and
 * column, and its view position, or null while a filter hides its row.
 */
export interface Hit {
  index: number;
  row: number;
  col: number;
  view: number | null;
}

export const SEARCH_DELAY_MS = 120;

/** The key of a drawn cell in the grid's set of hits. */
export function hitKey(view: number, col: number): string {
  return `${view}-${col}`;
}

/** Counts of hits, grouped by thousands: 60,123,456. */
export function formatCount(count: number): string {
  return count.toLocaleString('en-US');
}

export function matchLabel(searching: boolean, query: string, total: number, index: number): string {
  if (searching) return '…';
  if (total > 0) return `${formatCount(index + 1)} / ${formatCount(total)}`;
  return query !== '' ? 'No results' : '';
}

/**
 * Keeps the grid's hit marks for its drawn rows: the core holds the hits, so each window of rows
 * asks for its own. Only the newest answer is applied.
 */
export function createHitMarks(core: Core, apply: (keys: Set<string>) => void) {
  let ticket = 0;
  return {
    async load(first: number, end: number): Promise<void> {
      const mine = ++ticket;
      try {
        const marks = await core.searchMarks({ start: first, count: Math.max(0, end - first) });
        if (mine === ticket) apply(new Set(marks.hits.map((hit) => hitKey(hit.view, hit.col))));
      } catch {
        // Marks that cannot be read are simply not drawn.
      }
    },
    clear() {
      ticket++;
      apply(new Set());
    },
  };
}

export interface SearchState {
  query: string;
  replacement: string;
  caseSensitive: boolean;
  /** Hits of the last search, all rows counted, shown or not. */
  total: number;
  current: Hit | null;
  searching: boolean;
}

export interface SearchContext {
  core: Core;
  /** A new set of hits: their count and the hit the bar starts on. */
  matches(total: number, current: Hit | null): void;
  navigate(hit: Hit): void;
  replaced(result: ReplaceResult): void;
  close(): void;
}

export type SearchController = Readable<SearchState> & ReturnType<typeof createSearchController>;

const stepped = (step: HitStep): Hit => ({ index: step.index, row: step.row, col: step.col, view: step.view });

/**
 * The search bar's behaviour: the debounced search, stepping, replacing and closing. The core
 * keeps the hits; the bar holds only their count and the current one, so a search with tens of
 * millions of hits costs the page nothing more than one with three.
 */
export function createSearchController(ctx: SearchContext) {
  const state = writable<SearchState>({
    query: '',
    replacement: '',
    caseSensitive: false,
    total: 0,
    current: null,
    searching: false,
  });
  let current: SearchState;
  state.subscribe((value) => (current = value));
  const patch = (changes: Partial<SearchState>) => state.update((s) => ({ ...s, ...changes }));
  let timer: ReturnType<typeof setTimeout> | undefined;
  // Every search and close takes a ticket; an answer is applied only while its ticket is the last.
  let ticket = 0;
  let steps: Promise<void> = Promise.resolve();

  const stepFrom = (index: number | null, forward: boolean) => ctx.core.searchStep({ index, forward });

  function found(total: number, hit: HitStep | null) {
    const first = hit && stepped(hit);
    patch({ total: hit?.total ?? total, current: first });
    ctx.matches(hit?.total ?? total, first);
  }

  async function search(query: string, caseSensitive: boolean): Promise<void> {
    const mine = ++ticket;
    if (query.trim() === '') {
      found(0, null);
      return;
    }
    patch({ searching: true });
    try {
      const total = await ctx.core.searchCount({ query, caseSensitive });
      const first = total > 0 ? await stepFrom(null, true) : null;
      if (mine === ticket) found(total, first);
    } catch {
      // A failed or cancelled search leaves the core without hits, so the bar shows none.
      if (mine === ticket) found(0, null);
    } finally {
      if (mine === ticket) patch({ searching: false });
    }
  }

  /** Searches with the query and flag as they are now, once the typing has paused. */
  function schedule() {
    clearTimeout(timer);
    const { query, caseSensitive } = current;
    timer = setTimeout(() => void search(query, caseSensitive), SEARCH_DELAY_MS);
  }

  async function stepOnce(forward: boolean) {
    const { total, current: from } = current;
    const mine = ticket;
    if (total === 0) return;
    let next: HitStep | null;
    try {
      next = await stepFrom(from?.index ?? null, forward);
    } catch {
      return;
    }
    if (mine !== ticket) return;
    // The core finds the hits again after the table changed; a new count means new hits.
    if (next === null || next.total !== total) {
      found(0, next);
      return;
    }
    patch({ current: stepped(next) });
    ctx.navigate(stepped(next));
  }

  /** Steps one hit on; steps asked for quickly run one after another, each from the last. */
  function step(forward: boolean): Promise<void> {
    steps = steps.then(() => stepOnce(forward));
    return steps;
  }

  async function replace(all: boolean) {
    const { current: hit, query, replacement, caseSensitive } = current;
    const texts = { find: query, replace: replacement, caseSensitive };
    let result: ReplaceResult;
    try {
      if (all) result = await ctx.core.replaceAll(texts);
      else if (hit) result = await ctx.core.replaceOne({ row: hit.row, col: hit.col, ...texts });
      else return;
    } catch {
      return;
    }
    if (result.count === 0) return;
    ctx.replaced(result);
    await search(query, caseSensitive);
  }

  return {
    subscribe: state.subscribe,
    setQuery(query: string) {
      patch({ query });
      schedule();
    },
    setReplacement(replacement: string) {
      patch({ replacement });
    },
    toggleCase() {
      patch({ caseSensitive: !current.caseSensitive });
      schedule();
    },
    next: () => step(true),
    prev: () => step(false),
    replaceOne: () => replace(false),
    replaceAll: () => replace(true),
    close() {
      clearTimeout(timer);
      ticket++;
      patch({ query: '', replacement: '', searching: false });
      found(0, null);
      ctx.close();
    },
    dispose: () => clearTimeout(timer),
  };
}
