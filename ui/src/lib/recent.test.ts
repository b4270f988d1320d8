import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { parseRecent, RECENT_KEY } from './recent';
import { createRecentFilesStore } from './stores';
import { memoryStorage } from './testStorage';

describe('parseRecent', () => {
  it.each([
    ['a missing key', null, []],
    ['text that is not JSON', '[{"path":', []],
    ['a JSON object', '{"path":"/a.csv","name":"a.csv"}', []],
    ['a JSON number', '42', []],
    [
      'entries without a text path, dropped in place',
      '[{"path":"/a.csv","name":"a.csv"},{"name":"x"},null,"b",{"path":3},{"path":"/c.csv","name":"c.csv"}]',
      [
        { path: '/a.csv', name: 'a.csv' },
        { path: '/c.csv', name: 'c.csv' },
      ],
    ],
  ])('reads %s', (_, stored, list) => {
    expect(parseRecent(stored)).toEqual(list);
  });
});

const file = (n: number) => ({ path: `/data/f${n}.csv`, name: `f${n}.csv` });

describe('recentFilesStore', () => {
  it('moves a file opened again to the front without a duplicate', () => {
    const storage = memoryStorage();
    const recent = createRecentFilesStore(storage);
    [1, 2, 3].forEach((n) => recent.add(file(n).path, file(n).name));
    recent.add(file(1).path, file(1).name);
    expect(get(recent)).toEqual([file(1), file(3), file(2)]);
    expect(JSON.parse(storage.getItem(RECENT_KEY)!)).toEqual(get(recent));
  });

  it('keeps the 8 most recent files', () => {
    const recent = createRecentFilesStore(memoryStorage());
    for (let n = 1; n <= 9; n++) recent.add(file(n).path, file(n).name);
    expect(get(recent).map((f) => f.name)).toEqual([9, 8, 7, 6, 5, 4, 3, 2].map((n) => `f${n}.csv`));
  });

  it('compares paths exactly and ignores an empty path', () => {
    const recent = createRecentFilesStore(memoryStorage());
    recent.add('/data/A.csv', 'A.csv');
    recent.add('/data/a.csv', 'a.csv');
    recent.add('', 'new');
    expect(get(recent).map((f) => f.path)).toEqual(['/data/a.csv', '/data/A.csv']);
  });

  it('starts each change from the stored list', () => {
    const storage = memoryStorage();
    const recent = createRecentFilesStore(storage);
    storage.setItem(RECENT_KEY, JSON.stringify([file(5)]));
    recent.add(file(6).path, file(6).name);
    expect(get(recent)).toEqual([file(6), file(5)]);
    recent.remove(file(5).path);
    expect(get(recent)).toEqual([file(6)]);
  });

  it('publishes the list even when storage refuses the write', () => {
    const storage = memoryStorage();
    const recent = createRecentFilesStore(storage);
    storage.failWrites = true;
    recent.add(file(1).path, file(1).name);
    expect(get(recent)).toEqual([file(1)]);
  });
});
