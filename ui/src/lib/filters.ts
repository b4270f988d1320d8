import type { Core, FilterResult } from './commands';
import type { RowCache } from './rowCache';
import type { DocumentStore } from './stores';

/** Resets the rows and the counts to a filter state reported by the core. */
export function applyFilterResult(cache: RowCache, documents: DocumentStore, result: FilterResult): void {
  cache.reset(result.initial_rows, result.initial_indices);
  documents.update((doc) => ({
    ...doc,
    totalRows: result.total_rows,
    filteredTotal: result.filter_columns.length > 0 ? result.filtered_total : null,
  }));
}

/** Asks the core for the filter state while a filter is active; a failure keeps the rows as they are. */
export async function refreshFilterState(
  core: Core,
  cache: RowCache,
  documents: DocumentStore,
  hasFilters: boolean,
): Promise<void> {
  if (!hasFilters) return;
  try {
    applyFilterResult(cache, documents, await core.getFilterState());
  } catch {
    // Silent: the preceding reset already shows usable rows.
  }
}
