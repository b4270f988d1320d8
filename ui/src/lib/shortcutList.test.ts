import { describe, expect, it } from 'vitest';
import { shortcutGroups, twoColumns, type ShortcutGroup } from './shortcutList';

const find = (cmd: boolean, description: string) =>
  shortcutGroups(cmd)
    .flatMap((group) => group.entries)
    .find((entry) => entry.description === description)?.keys;

describe('shortcutGroups', () => {
  it.each([
    [true, 'Redo', ['⌘', 'Shift', 'Z']],
    [false, 'Redo', ['Ctrl', 'Y']],
    [true, 'Column statistics', ['⌘', 'Shift', 'D']],
    [false, 'Zoom out', ['Ctrl', '−']],
    [false, 'Move between cells', ['↑', '↓', '←', '→']],
  ])('on a Cmd keyboard %s, %s is %o', (cmd, description, keys) => {
    expect(find(cmd, description)).toEqual(keys);
  });

  it('has every group in order', () => {
    expect(shortcutGroups(false).map((group) => [group.title, group.entries.length])).toEqual([
      ['File', 4],
      ['Edit', 3],
      ['View', 3],
      ['Navigation', 5],
      ['Selection', 5],
      ['Clipboard', 3],
      ['Analysis', 1],
      ['Cell editing', 4],
      ['Search', 4],
    ]);
  });
});

describe('twoColumns', () => {
  const groups = (...sizes: number[]): ShortcutGroup[] =>
    sizes.map((size, i) => ({ title: `g${i}`, entries: Array.from({ length: size }, (_, j) => ({ keys: [], description: `${j}` })) }));
  const titles = ([left, right]: [ShortcutGroup[], ShortcutGroup[]]) => [left.map((g) => g.title), right.map((g) => g.title)];

  it.each([
    { why: 'two equal groups go one to each side', sizes: [3, 3], split: [['g0'], ['g1']] },
    { why: 'a tall first group stands alone', sizes: [9, 2, 2], split: [['g0'], ['g1', 'g2']] },
    { why: 'the split keeps the taller side lowest', sizes: [1, 1, 1, 6], split: [['g0', 'g1', 'g2'], ['g3']] },
    { why: 'one group takes the first column', sizes: [4], split: [['g0'], []] },
    { why: 'no groups, two empty columns', sizes: [], split: [[], []] },
  ])('$why', ({ sizes, split }) => {
    expect(titles(twoColumns(groups(...sizes)))).toEqual(split);
  });

  it('splits the overlay after Navigation', () => {
    expect(titles(twoColumns(shortcutGroups(false)))[0].at(-1)).toBe('Navigation');
  });
});
