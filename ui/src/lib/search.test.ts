import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { coreOf, type HitMarks, type HitStep, type Invoke, type ReplaceResult } from './commands';
import { createHitMarks, createSearchController, matchLabel } from './search';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('matchLabel', () => {
  it.each([
    ['searching', true, 'abc', 3, 0, '…'],
    ['hits', false, 'abc', 17, 2, '3 / 17'],
    ['millions of hits, grouped by thousands', false, 'e', 60123456, 0, '1 / 60,123,456'],
    ['no results', false, 'abc', 0, -1, 'No results'],
    ['nothing typed', false, '', 0, -1, ''],
  ])('%s', (_, searching, query, total, index, label) => {
    expect(matchLabel(searching, query, total, index)).toBe(label);
  });
});

/**
 * A core over a small table of one column: it keeps the hits of the last search as the real one
 * does, steps round them skipping rows outside `shown` (the filter's view), and replaces.
 */
function fakeCore(cells: string[]) {
  const calls: { cmd: string; args: Record<string, unknown> }[] = [];
  let hits: number[] = [];
  const state = { shown: null as number[] | null, fail: '', hold: null as Promise<void> | null };
  const viewOf = (row: number) => (state.shown ? state.shown.indexOf(row) : row);
  const stepTo = (index: number): HitStep => {
    const view = viewOf(hits[index]);
    return { index, row: hits[index], col: 0, view: view === -1 ? null : view, total: hits.length };
  };
  const result = (count: number): ReplaceResult => ({
    count,
    total_rows: cells.length,
    initial_rows: cells.map((text) => [text]),
    can_undo: true,
    can_redo: false,
  });
  const handlers: Record<string, (args: Record<string, unknown>) => unknown> = {
    search_count({ query }) {
      hits = [];
      if (state.fail !== '') throw new Error(state.fail);
      cells.forEach((text, row) => text.includes(query as string) && hits.push(row));
      return hits.length;
    },
    search_step({ index, forward }) {
      const total = hits.length;
      if (total === 0) return null;
      const from = index === null ? (forward ? -1 : total) : (index as number);
      for (let step = 1; step <= total + 1; step++) {
        const candidate = (((from + (forward ? step : -step)) % total) + total) % total;
        if (viewOf(hits[candidate]) !== -1) return stepTo(candidate);
      }
      return stepTo((((from + (forward ? 1 : -1)) % total) + total) % total);
    },
    search_marks({ start, count }): HitMarks {
      const end = (start as number) + (count as number);
      const marks = hits.map((row) => ({ view: viewOf(row), col: 0 })).filter((hit) => hit.view >= (start as number) && hit.view < end);
      return { total: hits.length, hits: marks };
    },
    replace_one({ row, find, replace }) {
      const before = cells[row as number];
      cells[row as number] = before.replaceAll(find as string, replace as string);
      return result(before === cells[row as number] ? 0 : 1);
    },
    replace_all({ find, replace }) {
      if (find === replace) return result(0);
      let count = 0;
      cells.forEach((text, row) => {
        if (!text.includes(find as string)) return;
        cells[row] = text.replaceAll(find as string, replace as string);
        count++;
      });
      return result(count);
    },
  };
  const invoke: Invoke = async (cmd, args = {}) => {
    calls.push({ cmd, args: args as Record<string, unknown> });
    const handler = handlers[cmd];
    if (!handler) throw new Error(`unexpected ${cmd}`);
    if (state.hold) await state.hold;
    return handler(args as Record<string, unknown>);
  };
  return { core: coreOf(invoke), calls, state, cells };
}

function setup(cells: string[]) {
  const core = fakeCore(cells);
  const events: [string, ...unknown[]][] = [];
  const at = (hit: { row: number; view: number | null } | null) => (hit ? `${hit.row}@${hit.view}` : null);
  const bar = createSearchController({
    core: core.core,
    matches: (total, hit) => events.push(['matches', total, at(hit)]),
    navigate: (hit) => events.push(['navigate', hit.index, at(hit)]),
    replaced: (result) => events.push(['replaced', result.count]),
    close: () => events.push(['close']),
  });
  const search = async (query: string) => {
    bar.setQuery(query);
    await vi.advanceTimersByTimeAsync(120);
  };
  return { bar, core, events, search };
}

describe('search controller', () => {
  it('sends one search 120 ms after the last of several quick keystrokes, with the query as typed', async () => {
    const { bar, core, events } = setup(['x abc', 'abc', 'no']);
    for (const query of ['a', 'ab', ' ab', ' abc']) {
      bar.setQuery(query);
      await vi.advanceTimersByTimeAsync(50);
    }
    expect(core.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(69);
    expect(core.calls).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    expect(core.calls).toEqual([
      { cmd: 'search_count', args: { query: ' abc', caseSensitive: false } },
      { cmd: 'search_step', args: { index: null, forward: true } },
    ]);
    expect(get(bar)).toMatchObject({ total: 1, current: { index: 0, row: 0 }, searching: false });
    expect(events).toEqual([['matches', 1, '0@0']]);
  });

  it('asks for no first hit when nothing matched, and clears the hits for blanks without asking', async () => {
    const { bar, core, events, search } = setup(['abc']);
    await search('zzz');
    await search('   ');
    expect(core.calls.map((call) => call.cmd)).toEqual(['search_count']);
    expect(get(bar)).toMatchObject({ total: 0, current: null });
    expect(events).toEqual([
      ['matches', 0, null],
      ['matches', 0, null],
    ]);
  });

  it('searches again with the new flag when the case toggle flips', async () => {
    const { bar, core, search } = setup(['abc']);
    await search('abc');
    bar.toggleCase();
    await vi.advanceTimersByTimeAsync(120);
    const searches = core.calls.filter((call) => call.cmd === 'search_count');
    expect(searches.map((call) => call.args.caseSensitive)).toEqual([false, true]);
  });

  it('steps round the hits both ways from the current one, telling App each time', async () => {
    const { bar, core, events, search } = setup(['a', 'a', 'a']);
    await search('a');
    await bar.prev();
    expect(get(bar).current?.index).toBe(2);
    await bar.next();
    await bar.next();
    expect(get(bar).current?.index).toBe(1);
    expect(core.calls.filter((call) => call.cmd === 'search_step').map((call) => call.args)).toEqual([
      { index: null, forward: true },
      { index: 0, forward: false },
      { index: 2, forward: true },
      { index: 0, forward: true },
    ]);
    expect(events.slice(1)).toEqual([
      ['navigate', 2, '2@2'],
      ['navigate', 0, '0@0'],
      ['navigate', 1, '1@1'],
    ]);
  });

  it('runs quick steps one after another, each from where the last one ended', async () => {
    const { bar, search } = setup(['a', 'a', 'a', 'a']);
    await search('a');
    void bar.next();
    void bar.next();
    await bar.next();
    expect(get(bar).current?.index).toBe(3);
  });

  it('starts on the first hit a filter shows and steps past hidden ones', async () => {
    const { bar, core, events, search } = setup(['a', 'b', 'a', 'a']);
    core.state.shown = [1, 3];
    await search('a');
    expect(events).toEqual([['matches', 3, '3@1']]);
    await bar.next();
    expect(get(bar).current).toMatchObject({ index: 2, row: 3, view: 1 });
    core.state.shown = [1];
    await bar.next();
    expect(get(bar).current).toMatchObject({ index: 0, view: null });
  });

  it('takes a changed count from a step as a new set of hits', async () => {
    const { bar, core, events, search } = setup(['a', 'a']);
    await search('a');
    core.cells.push('a');
    await core.core.searchCount({ query: 'a', caseSensitive: false });
    await bar.next();
    expect(events.at(-1)).toEqual(['matches', 3, '1@1']);
    expect(get(bar)).toMatchObject({ total: 3, current: { index: 1 } });
  });

  it('replaces the current hit, searches again at once and starts on the first remaining hit', async () => {
    const { bar, core, events, search } = setup(['a1', 'a2', 'a3']);
    bar.setReplacement('b');
    await search('a');
    await bar.next();
    events.length = 0;
    await bar.replaceOne();
    expect(core.calls.find((call) => call.cmd === 'replace_one')?.args).toEqual({
      row: 1,
      col: 0,
      find: 'a',
      replace: 'b',
      caseSensitive: false,
    });
    expect(events).toEqual([
      ['replaced', 1],
      ['matches', 2, '0@0'],
    ]);
    expect(get(bar).current?.index).toBe(0);
  });

  it('replaces all hits and searches again; a replace that changes nothing emits nothing', async () => {
    const { bar, events, search } = setup(['a1', 'a2']);
    bar.setReplacement('a');
    await search('a');
    events.length = 0;
    await bar.replaceAll();
    expect(events).toEqual([]);
    bar.setReplacement('b');
    await bar.replaceAll();
    expect(events).toEqual([
      ['replaced', 2],
      ['matches', 0, null],
    ]);
  });

  it('shows no hits after a cancelled or failed search, since the core then holds none', async () => {
    const { bar, core, events, search } = setup(['abc', 'abd']);
    await search('ab');
    core.state.fail = 'cancelled';
    await search('abc');
    expect(get(bar)).toMatchObject({ total: 0, current: null, searching: false });
    expect(events.at(-1)).toEqual(['matches', 0, null]);
  });

  it('drops the answer of a search that a close overtook', async () => {
    const { bar, core, events, search } = setup(['abc']);
    await search('abc');
    events.length = 0;
    let release = () => {};
    core.state.hold = new Promise((resolve) => (release = resolve));
    await search('ab');
    expect(get(bar).searching).toBe(true);
    bar.close();
    release();
    await vi.runAllTimersAsync();
    expect(events).toEqual([['matches', 0, null], ['close']]);
    expect(get(bar)).toMatchObject({ total: 0, current: null, searching: false });
  });

  it('closes with empty fields and no hits, cancelling a pending search', async () => {
    const { bar, core, events } = setup(['abc']);
    bar.setQuery('abc');
    bar.setReplacement('x');
    bar.close();
    await vi.advanceTimersByTimeAsync(500);
    expect(core.calls).toEqual([]);
    expect(get(bar)).toMatchObject({ query: '', replacement: '', total: 0, current: null });
    expect(events).toEqual([['matches', 0, null], ['close']]);
  });
});

describe('hit marks', () => {
  it('keys the hits of the drawn rows by view position and applies only the newest answer', async () => {
    const core = fakeCore(['a', 'b', 'a', 'a']);
    core.state.shown = [0, 2, 3];
    await core.core.searchCount({ query: 'a', caseSensitive: false });
    const applied: Set<string>[] = [];
    const marks = createHitMarks(core.core, (keys) => applied.push(keys));
    const older = marks.load(0, 1);
    await marks.load(1, 3);
    await older;
    expect(applied).toEqual([new Set(['1-0', '2-0'])]);
    expect(core.calls.at(-1)).toEqual({ cmd: 'search_marks', args: { start: 1, count: 2 } });
    marks.clear();
    expect(applied.at(-1)).toEqual(new Set());
  });
});
