import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { coreOf, type Invoke, type ReplaceResult, type SearchMatch } from './commands';
import {
  createSearchController,
  hitKeys,
  locateHits,
  matchLabel,
  stepIndex,
  type Hit,
} from './search';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

const shown = (rows: number[]): Hit[] => rows.map((row) => ({ row, col: 0, view: row }));

describe('matchLabel', () => {
  it.each([
    ['searching', true, 'abc', 3, 0, '…'],
    ['hits', false, 'abc', 17, 2, '3 / 17'],
    ['no results', false, 'abc', 0, -1, 'No results'],
    ['nothing typed', false, '', 0, -1, ''],
  ])('%s', (_, searching, query, total, index, label) => {
    expect(matchLabel(searching, query, total, index)).toBe(label);
  });
});

describe('stepIndex', () => {
  const seventeen = shown(Array.from({ length: 17 }, (_, i) => i));
  it.each([
    ['next on the last of 17 goes to the first', seventeen, 16, 1, 0],
    ['prev on the first of 17 goes to the last', seventeen, 0, -1, 16],
    ['next in the middle', seventeen, 4, 1, 5],
    [
      'next skips hidden rows and wraps',
      [{ row: 1, col: 0, view: 0 }, { row: 2, col: 0, view: null }, { row: 3, col: 0, view: 1 }, { row: 4, col: 0, view: null }],
      2,
      1,
      0,
    ],
    [
      'prev skips hidden rows',
      [{ row: 1, col: 0, view: 0 }, { row: 2, col: 0, view: null }, { row: 3, col: 0, view: 1 }],
      2,
      -1,
      0,
    ],
    ['all hidden: the plain neighbour', [{ row: 1, col: 0, view: null }, { row: 2, col: 0, view: null }], 0, 1, 1],
  ] as const)('%s', (_, hits, index, direction, expected) => {
    expect(stepIndex(hits, index, direction)).toBe(expected);
  });
});

describe('hitKeys', () => {
  it('keys the shown hits by view position and leaves hidden ones out', () => {
    expect(hitKeys([{ row: 39, col: 2, view: 39 }, { row: 50, col: 1, view: null }, { row: 70, col: 0, view: 12 }])).toEqual(
      new Set(['39-2', '12-0']),
    );
  });
});

describe('locateHits', () => {
  it('uses storage indices as view positions without a filter, asking nothing', async () => {
    const invoke = vi.fn();
    expect(await locateHits(coreOf(invoke as Invoke), [{ row: 39, col: 1 }], null)).toEqual([{ row: 39, col: 1, view: 39 }]);
    expect(invoke).not.toHaveBeenCalled();
  });

  it('maps storage indices to view positions through the view, in chunks', async () => {
    // A view of every third storage row, 12,000 rows long.
    const view = Array.from({ length: 12000 }, (_, i) => i * 3);
    const invoke = vi.fn(async (_cmd: string, args?: Record<string, unknown>) => {
      const { start, count } = args as { start: number; count: number };
      return { indices: view.slice(start, start + count) };
    });
    const hits = await locateHits(coreOf(invoke as Invoke), [{ row: 0, col: 0 }, { row: 4, col: 1 }, { row: 35997, col: 2 }], 12000);
    expect(hits).toEqual([
      { row: 0, col: 0, view: 0 },
      { row: 4, col: 1, view: null },
      { row: 35997, col: 2, view: 11999 },
    ]);
    expect(invoke.mock.calls.map(([cmd, args]) => [cmd, (args as { start: number }).start])).toEqual([
      ['fetch_rows', 0],
      ['fetch_rows', 5000],
      ['fetch_rows', 10000],
    ]);
  });
});

/** A core that finds `needle` cells in a small table and replaces them. */
function fakeCore(cells: string[][]) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  const result = (count: number): ReplaceResult => ({
    count,
    total_rows: cells.length,
    initial_rows: cells,
    can_undo: true,
    can_redo: false,
  });
  const invoke = (async (cmd: string, args: Record<string, unknown> = {}) => {
    calls.push({ cmd, args });
    if (cmd === 'search_csv') {
      const hits: SearchMatch[] = [];
      cells.forEach((row, r) => row.forEach((text, c) => text.includes(args.query as string) && hits.push({ row: r, col: c })));
      return hits;
    }
    if (cmd === 'replace_one') {
      const { row, col, find, replace } = args as { row: number; col: number; find: string; replace: string };
      const before = cells[row][col];
      cells[row][col] = before.replaceAll(find, replace);
      return result(before === cells[row][col] ? 0 : 1);
    }
    if (cmd === 'replace_all') {
      const { find, replace } = args as { find: string; replace: string };
      if (find === replace) return result(0);
      let count = 0;
      for (const row of cells)
        row.forEach((text, c) => {
          if (text.includes(find)) {
            row[c] = text.replaceAll(find, replace);
            count++;
          }
        });
      return result(count);
    }
    throw new Error(`unexpected ${cmd}`);
  }) as Invoke;
  return { invoke, core: coreOf(invoke), calls };
}

function setup(cells: string[][]) {
  const core = fakeCore(cells);
  const events: [string, unknown][] = [];
  const bar = createSearchController({
    core: core.core,
    locate: (hits) => locateHits(core.core, hits, null),
    matches: (hits) => events.push(['matches', hits.length]),
    navigate: (hit) => events.push(['navigate', `${hit.row}-${hit.col}`]),
    replaced: (result) => events.push(['replaced', result.count]),
    close: () => events.push(['close', null]),
  });
  return { bar, core, events };
}

describe('search controller', () => {
  it('sends one search 120 ms after the last of several quick keystrokes, with the query as typed', async () => {
    const { bar, core, events } = setup([['x abc'], ['abc'], ['no']]);
    for (const query of ['a', 'ab', ' ab', ' abc']) {
      bar.setQuery(query);
      await vi.advanceTimersByTimeAsync(50);
    }
    expect(core.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(69);
    expect(core.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(core.calls).toEqual([{ cmd: 'search_csv', args: { query: ' abc', caseSensitive: false } }]);
    expect(get(bar)).toMatchObject({ index: 0, searching: false });
    expect(get(bar).hits).toHaveLength(1);
    expect(events).toEqual([['matches', 1]]);
  });

  it('clears the hits for a query of blanks without asking the core', async () => {
    const { bar, core, events } = setup([['abc']]);
    bar.setQuery('abc');
    await vi.advanceTimersByTimeAsync(120);
    bar.setQuery('   ');
    await vi.advanceTimersByTimeAsync(120);
    expect(core.calls).toHaveLength(1);
    expect(get(bar)).toMatchObject({ hits: [], index: -1 });
    expect(events).toEqual([['matches', 1], ['matches', 0]]);
  });

  it('searches again with the new flag when the case toggle flips', async () => {
    const { bar, core } = setup([['abc']]);
    bar.setQuery('abc');
    await vi.advanceTimersByTimeAsync(120);
    bar.toggleCase();
    await vi.advanceTimersByTimeAsync(120);
    expect(core.calls.map((call) => call.args.caseSensitive)).toEqual([false, true]);
  });

  it('steps round the hits both ways, telling App each time', async () => {
    const { bar, events } = setup([['a'], ['a'], ['a']]);
    bar.setQuery('a');
    await vi.advanceTimersByTimeAsync(120);
    bar.prev();
    expect(get(bar).index).toBe(2);
    bar.next();
    bar.next();
    expect(get(bar).index).toBe(1);
    expect(events.slice(1)).toEqual([
      ['matches', 3],
      ['navigate', '2-0'],
      ['matches', 3],
      ['navigate', '0-0'],
      ['matches', 3],
      ['navigate', '1-0'],
    ]);
  });

  it('replaces the current hit, searches again at once and goes to the first remaining hit', async () => {
    const { bar, core, events } = setup([['a1'], ['a2'], ['a3']]);
    bar.setQuery('a');
    bar.setReplacement('b');
    await vi.advanceTimersByTimeAsync(120);
    bar.next();
    events.length = 0;
    await bar.replaceOne();
    expect(core.calls.find((call) => call.cmd === 'replace_one')?.args).toEqual({
      row: 1,
      col: 0,
      find: 'a',
      replace: 'b',
      caseSensitive: false,
    });
    expect(events).toEqual([['replaced', 1], ['matches', 2], ['navigate', '0-0']]);
    expect(get(bar)).toMatchObject({ index: 0 });
  });

  it('replaces all hits and searches again; a replace that changes nothing emits nothing', async () => {
    const { bar, events } = setup([['a1'], ['a2']]);
    bar.setQuery('a');
    bar.setReplacement('a');
    await vi.advanceTimersByTimeAsync(120);
    events.length = 0;
    await bar.replaceAll();
    expect(events).toEqual([]);
    bar.setReplacement('b');
    await bar.replaceAll();
    expect(events).toEqual([['replaced', 2], ['matches', 0]]);
  });

  it('keeps the previous hits when a search fails', async () => {
    let fail = false;
    const core = fakeCore([['abc'], ['abd']]);
    const matches = vi.fn();
    const bar = createSearchController({
      core: coreOf((cmd, args) => (fail ? Promise.reject(new Error('No file loaded')) : core.invoke(cmd, args))),
      locate: (hits) => locateHits(core.core, hits, null),
      matches,
      navigate: () => {},
      replaced: () => {},
      close: () => {},
    });
    bar.setQuery('ab');
    await vi.advanceTimersByTimeAsync(120);
    fail = true;
    bar.setQuery('abc');
    await vi.advanceTimersByTimeAsync(120);
    expect(get(bar)).toMatchObject({ index: 0, searching: false });
    expect(get(bar).hits).toHaveLength(2);
    expect(matches).toHaveBeenCalledTimes(1);
  });

  it('closes with empty fields and no hits, cancelling a pending search', async () => {
    const { bar, core, events } = setup([['abc']]);
    bar.setQuery('abc');
    bar.setReplacement('x');
    bar.close();
    await vi.advanceTimersByTimeAsync(500);
    expect(core.calls).toEqual([]);
    expect(get(bar)).toMatchObject({ query: '', replacement: '', hits: [], index: -1 });
    expect(events).toEqual([['matches', 0], ['close', null]]);
  });
});
