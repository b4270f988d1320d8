import { describe, expect, it } from 'vitest';
import { shortcutGroups } from './shortcutList';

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
