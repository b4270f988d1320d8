import { writable, type Readable } from 'svelte/store';
import type { Core, ReplaceResult, SearchMatch } from './commands';

/** A hit with its place in the grid: its view position, or null while a filter hides its row. */
export interface Hit extends SearchMatch {
  view: number | null;
}

export const SEARCH_DELAY_MS = 120;

/** The key of a drawn cell in the grid's set of hits. */
export function hitKey(view: number, col: number): string {
  return `${view}-${col}`;
}

/** Keys of every hit whose row is in the view. */
export function hitKeys(hits: readonly Hit[]): Set<string> {
  const keys = new Set<string>();
  for (const hit of hits) if (hit.view !== null) keys.add(hitKey(hit.view, hit.col));
  return keys;
}

export function matchLabel(searching: boolean, query: string, total: number, index: number): string {
  if (searching) return '…';
  if (total > 0) return `${index + 1} / ${total}`;
  return query !== '' ? 'No results' : '';
}

/**
 * The next hit from `index` in `direction` that is in the view, going round the list; hits
 * hidden by a filter are skipped. When none is shown, the plain neighbour.
 */
export function stepIndex(hits: readonly Hit[], index: number, direction: 1 | -1): number {
  const total = hits.length;
  for (let step = 1; step <= total; step++) {
    const candidate = (((index + direction * step) % total) + total) % total;
    if (hits[candidate].view !== null) return candidate;
  }
  return (((index + direction) % total) + total) % total;
}

/** The first hit in the view, else the first hit, else -1. */
export function firstShown(hits: readonly Hit[]): number {
  if (hits.length === 0) return -1;
  const shown = hits.findIndex((hit) => hit.view !== null);
  return shown === -1 ? 0 : shown;
}

const INDEX_CHUNK = 5000;

/**
 * Places hits in the view. Without a filter a storage index is its own view position; with one,
 * the storage indices of the whole view are read (they ascend) and each hit found by bisection.
 */
export async function locateHits(core: Core, hits: readonly SearchMatch[], filteredTotal: number | null): Promise<Hit[]> {
  if (filteredTotal === null) return hits.map((hit) => ({ ...hit, view: hit.row }));
  const view: number[] = [];
  for (let start = 0; start < filteredTotal && hits.length > 0; start += INDEX_CHUNK) {
    const chunk = await core.fetchRows({ start, count: INDEX_CHUNK });
    if (chunk.indices.length === 0) break;
    view.push(...chunk.indices);
  }
  return hits.map((hit) => ({ ...hit, view: bisect(view, hit.row) }));
}

function bisect(sorted: readonly number[], value: number): number | null {
  let low = 0;
  let high = sorted.length;
  while (low < high) {
    const mid = (low + high) >>> 1;
    if (sorted[mid] < value) low = mid + 1;
    else high = mid;
  }
  return sorted[low] === value ? low : null;
}

export interface SearchState {
  query: string;
  replacement: string;
  caseSensitive: boolean;
  hits: Hit[];
  index: number;
  searching: boolean;
}

export interface SearchContext {
  core: Core;
  /** Places the found hits in the current view. */
  locate(hits: SearchMatch[]): Promise<Hit[]>;
  matches(hits: Hit[]): void;
  navigate(hit: Hit): void;
  replaced(result: ReplaceResult): void;
  close(): void;
}

export type SearchController = Readable<SearchState> & ReturnType<typeof createSearchController>;

/** The search bar's behaviour: the debounced search, stepping, replacing and closing. */
export function createSearchController(ctx: SearchContext) {
  const state = writable<SearchState>({
    query: '',
    replacement: '',
    caseSensitive: false,
    hits: [],
    index: -1,
    searching: false,
  });
  let current: SearchState;
  state.subscribe((value) => (current = value));
  const patch = (changes: Partial<SearchState>) => state.update((s) => ({ ...s, ...changes }));
  let timer: ReturnType<typeof setTimeout> | undefined;

  async function search(query: string, caseSensitive: boolean): Promise<void> {
    if (query.trim() === '') {
      patch({ hits: [], index: -1 });
      ctx.matches([]);
      return;
    }
    patch({ searching: true });
    try {
      const hits = await ctx.locate(await ctx.core.searchCsv({ query, caseSensitive }));
      patch({ hits, index: firstShown(hits) });
      ctx.matches(hits);
    } catch {
      // A failed search keeps the previous hits and says nothing.
    } finally {
      patch({ searching: false });
    }
  }

  /** Searches with the query and flag as they are now, once the typing has paused. */
  function schedule() {
    clearTimeout(timer);
    const { query, caseSensitive } = current;
    timer = setTimeout(() => void search(query, caseSensitive), SEARCH_DELAY_MS);
  }

  function step(direction: 1 | -1) {
    const { hits, index } = current;
    if (hits.length === 0) return;
    const next = stepIndex(hits, index, direction);
    patch({ index: next });
    ctx.matches(hits);
    ctx.navigate(hits[next]);
  }

  async function replace(all: boolean) {
    const { hits, index, query, replacement, caseSensitive } = current;
    const hit = hits[index];
    if (!all && !hit) return;
    let result: ReplaceResult;
    try {
      result = all
        ? await ctx.core.replaceAll({ find: query, replace: replacement, caseSensitive })
        : await ctx.core.replaceOne({
            row: hit.row,
            col: hit.col,
            find: query,
            replace: replacement,
            caseSensitive,
          });
    } catch {
      return;
    }
    if (result.count === 0) return;
    ctx.replaced(result);
    await search(query, caseSensitive);
    const first = current.hits[current.index];
    if (!all && first) ctx.navigate(first);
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
    next: () => step(1),
    prev: () => step(-1),
    replaceOne: () => replace(false),
    replaceAll: () => replace(true),
    close() {
      clearTimeout(timer);
      patch({ query: '', replacement: '', hits: [], index: -1 });
      ctx.matches([]);
      ctx.close();
    },
    dispose: () => clearTimeout(timer),
  };
}
