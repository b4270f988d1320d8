import { describe, expect, it } from 'vitest';
import type { ChunkResult } from './commands';
import { chunksToEvict, RowCache } from './rowCache';

describe('chunksToEvict', () => {
  it.each([
    ['six chunks in a row, reference at the end', [0, 100, 200, 300, 400, 500], 500, [0]],
    ['equal distances drop the higher chunk', [200, 300, 400, 600, 800, 500], 500, [800]],
    ['five chunks keep everything', [0, 1000, 2000, 3000, 4000], 0, []],
    ['a far reference keeps the nearest five', [0, 100, 200, 300, 400, 500, 600], 0, [500, 600]],
  ])('%s', (_, cached, reference, evicted) => {
    expect(chunksToEvict(cached, reference)).toEqual(evicted);
  });
});

/** A fake core: each `fetch_rows` call waits until the test answers it. */
function fakeCore() {
  const calls: { start: number; answer(result: ChunkResult | Error): void }[] = [];
  const fetch = (start: number, count: number) =>
    new Promise<ChunkResult>((resolve, reject) => {
      calls.push({
        start,
        answer: (result) => (result instanceof Error ? reject(result) : resolve(result)),
      });
      expect(count).toBe(100);
    });
  return { calls, fetch };
}

const rowsFor = (start: number, count: number) => Array.from({ length: count }, (_, i) => [`r${start + i}`]);
const chunk = (start: number, count = 100, indexOffset = 0): ChunkResult => ({
  start,
  rows: rowsFor(start, count),
  indices: Array.from({ length: count }, (_, i) => start + i + indexOffset),
});
const settle = () => new Promise((resolve) => setTimeout(resolve));

describe('RowCache', () => {
  it('fetches each missing chunk once, also while it is pending', async () => {
    const core = fakeCore();
    const cache = new RowCache(core.fetch, () => {});
    cache.reset(rowsFor(0, 50));
    cache.ensure(0, 40);
    expect(core.calls).toHaveLength(0);
    cache.ensure(40, 90);
    cache.ensure(45, 130);
    expect(core.calls.map((c) => c.start)).toEqual([0, 100]);
    core.calls[0].answer(chunk(0));
    await settle();
    expect(cache.isPending(0)).toBe(false);
    expect(cache.rowAt(99)).toEqual(['r99']);
  });

  it('places rows at the answer’s own start and takes the storage indexes', async () => {
    const core = fakeCore();
    let changes = 0;
    const cache = new RowCache(core.fetch, () => changes++);
    cache.reset([]);
    cache.ensure(300, 310);
    core.calls[0].answer({ start: 300, rows: [['x'], ['y']], indices: [7, 42] });
    await settle();
    expect([cache.rowAt(300), cache.rowAt(301), cache.storageIndex(301), cache.storageIndex(302)]).toEqual([
      ['x'],
      ['y'],
      42,
      302,
    ]);
    expect(changes).toBe(2);
  });

  it('keeps a failed chunk blank and asks again on the next redraw', async () => {
    const core = fakeCore();
    const cache = new RowCache(core.fetch, () => {});
    cache.reset([]);
    cache.ensure(0, 10);
    core.calls[0].answer(new Error('No file loaded'));
    await settle();
    expect(cache.rowAt(0)).toBeUndefined();
    cache.ensure(0, 10);
    expect(core.calls.map((c) => c.start)).toEqual([0, 0]);
  });

  it('drops an answer that belongs to the order before a reset', async () => {
    const core = fakeCore();
    const cache = new RowCache(core.fetch, () => {});
    cache.reset([]);
    cache.ensure(200, 210);
    cache.reset([['new0']], [9]);
    cache.ensure(200, 210);
    core.calls[0].answer(chunk(200, 100, 1000));
    await settle();
    expect(cache.rowAt(200)).toBeUndefined();
    expect(cache.isPending(200)).toBe(true);
    core.calls[1].answer(chunk(200));
    await settle();
    expect([cache.rowAt(200), cache.storageIndex(200), cache.storageIndex(0)]).toEqual([['r200'], 200, 9]);
  });

  it('evicts the farthest chunks only once more than 500 rows are cached', async () => {
    const core = fakeCore();
    const cache = new RowCache(core.fetch, () => {});
    cache.reset([]);
    // Five full chunks and a short sixth: 550 rows over six chunks, evicted down to five.
    for (const start of [0, 100, 200, 300, 400]) {
      cache.ensure(start, start + 1);
      core.calls.at(-1)!.answer(chunk(start));
      await settle();
    }
    expect(cache.size).toBe(500);
    cache.ensure(500, 501);
    core.calls.at(-1)!.answer(chunk(500, 50));
    await settle();
    expect(cache.size).toBe(450);
    expect([cache.rowAt(0), cache.rowAt(100), cache.rowAt(549)]).toEqual([undefined, ['r100'], ['r549']]);
    // The storage index map is not trimmed.
    expect(cache.storageIndex(0)).toBe(0);
  });

  it('does not evict while 500 or fewer rows are cached, however many chunks they span', async () => {
    const core = fakeCore();
    const cache = new RowCache(core.fetch, () => {});
    cache.reset([]);
    for (const start of [0, 1000, 2000, 3000, 4000, 5000, 6000]) {
      cache.ensure(start, start + 1);
      core.calls.at(-1)!.answer(chunk(start, 10));
      await settle();
    }
    expect(cache.size).toBe(70);
  });

  it('shifts rows after a deletion and a duplication, with storage indexes back to positions', () => {
    const cache = new RowCache(() => new Promise(() => {}), () => {});
    cache.reset([['a'], ['b'], ['c'], ['d']], [10, 11, 12, 13]);
    cache.removeRow(1);
    expect([0, 1, 2, 3].map((v) => cache.rowAt(v))).toEqual([['a'], ['c'], ['d'], undefined]);
    expect(cache.storageIndex(2)).toBe(2);
    cache.duplicateRow(1);
    expect([0, 1, 2, 3].map((v) => cache.rowAt(v))).toEqual([['a'], ['c'], ['c'], ['d']]);
  });

  it('writes one cell as a new row object and leaves uncached rows alone', () => {
    const cache = new RowCache(() => new Promise(() => {}), () => {});
    cache.reset([['a', 'b']]);
    const before = cache.rowAt(0);
    cache.setCell(0, 1, 'x');
    cache.setCell(5, 0, 'y');
    expect([cache.rowAt(0), before, cache.rowAt(5)]).toEqual([['a', 'x'], ['a', 'b'], undefined]);
  });

  it('fetches the chunk of a filtered position whose storage index is unknown', async () => {
    const core = fakeCore();
    const cache = new RowCache(core.fetch, () => {});
    cache.reset([['a']], [40]);
    expect(await cache.knownStorageIndex(0, true)).toBe(40);
    // Unfiltered positions are their own storage index; nothing is fetched.
    expect(await cache.knownStorageIndex(250, false)).toBe(250);
    const known = cache.knownStorageIndex(250, true);
    expect(core.calls.map((c) => c.start)).toEqual([200]);
    core.calls[0].answer(chunk(200, 100, 5000));
    expect(await known).toBe(5250);
  });

  it('knows no storage index when the chunk fails or a reset overtakes it', async () => {
    const core = fakeCore();
    const cache = new RowCache(core.fetch, () => {});
    cache.reset([]);
    const failed = cache.knownStorageIndex(3, true);
    core.calls[0].answer(new Error('No file loaded'));
    expect(await failed).toBeNull();
    const overtaken = cache.knownStorageIndex(3, true);
    cache.reset([['z']], [77]);
    core.calls[1].answer(chunk(0, 100, 900));
    expect(await overtaken).toBeNull();
  });
});
