import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { initialDocument } from './document';
import { coreOf, type FilterResult, type Invoke } from './commands';
import { applyFilterResult, refreshFilterState } from './filters';
import { RowCache } from './rowCache';
import { createDocumentStore } from './stores';

const filtered: FilterResult = {
  total_rows: 480,
  filtered_total: 2,
  filter_columns: [1],
  initial_rows: [['a'], ['b']],
  initial_indices: [12, 40],
};

function setup() {
  const cache = new RowCache(() => new Promise(() => {}), () => {});
  cache.reset([['x'], ['y'], ['z']]);
  const documents = createDocumentStore();
  documents.set({ ...initialDocument, headers: ['h'], totalRows: 3 });
  return { cache, documents };
}

describe('applying a filter state', () => {
  it('puts the passing rows at view positions 0 and up with their storage indexes', () => {
    const { cache, documents } = setup();
    applyFilterResult(cache, documents, filtered);
    expect([cache.rowAt(0), cache.rowAt(1), cache.rowAt(2)]).toEqual([['a'], ['b'], undefined]);
    expect([cache.storageIndex(0), cache.storageIndex(1)]).toEqual([12, 40]);
    expect(get(documents)).toMatchObject({ totalRows: 480, filteredTotal: 2 });
  });

  it('drops the filtered count when no filter column is left', () => {
    const { cache, documents } = setup();
    applyFilterResult(cache, documents, { ...filtered, filter_columns: [], filtered_total: 480 });
    expect(get(documents).filteredTotal).toBeNull();
  });

  it.each([
    ['asks nothing without an active filter', false, filtered, 0, ['x']],
    ['applies the answer while a filter is active', true, filtered, 1, ['a']],
    ['keeps the rows when the core fails', true, new Error('No file loaded'), 1, ['x']],
  ])('refresh %s', async (_, hasFilters, answer, calls, firstRow) => {
    const { cache, documents } = setup();
    let asked = 0;
    const invoke = (async (cmd: string) => {
      asked += 1;
      expect(cmd).toBe('get_filter_state');
      if (answer instanceof Error) throw answer;
      return answer;
    }) as Invoke;
    await refreshFilterState(coreOf(invoke), cache, documents, hasFilters);
    expect([asked, cache.rowAt(0)]).toEqual([calls, firstRow]);
  });
});
