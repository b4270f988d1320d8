/** One line of the shortcuts overlay: the keys pressed together, and what they do. */
export interface ShortcutEntry {
  keys: string[];
  description: string;
}

export interface ShortcutGroup {
  title: string;
  entries: ShortcutEntry[];
}

/** Every binding the overlay lists, with the modifier named for this keyboard. */
export function shortcutGroups(cmdKeyboard: boolean): ShortcutGroup[] {
  const m = cmdKeyboard ? '⌘' : 'Ctrl';
  const entry = (description: string, ...keys: string[]): ShortcutEntry => ({ keys, description });
  return [
    {
      title: 'File',
      entries: [entry('New file', m, 'N'), entry('Open file', m, 'O'), entry('Save', m, 'S'), entry('Save As…', m, 'Shift', 'S')],
    },
    {
      title: 'Edit',
      entries: [
        entry('Undo', m, 'Z'),
        cmdKeyboard ? entry('Redo', m, 'Shift', 'Z') : entry('Redo', m, 'Y'),
        entry('Duplicate selected row', m, 'D'),
      ],
    },
    { title: 'View', entries: [entry('Zoom in', m, '+'), entry('Zoom out', m, '−'), entry('Reset zoom', m, '0')] },
    {
      title: 'Navigation',
      entries: [
        entry('Move between cells', '↑', '↓', '←', '→'),
        entry('Next cell (wraps to next row)', 'Tab'),
        entry('Previous cell', 'Shift', 'Tab'),
        entry('Go to first row', m, 'Home'),
        entry('Go to last row', m, 'End'),
      ],
    },
    {
      title: 'Selection',
      entries: [
        entry('Select all cells', m, 'A'),
        entry('Select whole row(s)', 'Shift', 'Space'),
        entry('Extend selection', 'Shift', '↑↓←→'),
        entry('Extend selection to cell', 'Shift', 'Click'),
        entry('Select a range', 'Drag'),
      ],
    },
    {
      title: 'Clipboard',
      entries: [entry('Copy selection', m, 'C'), entry('Cut selection', m, 'X'), entry('Paste', m, 'V')],
    },
    { title: 'Analysis', entries: [entry('Column statistics', m, 'Shift', 'D')] },
    {
      title: 'Cell editing',
      entries: [
        entry('Edit cell / commit & move down', 'Enter'),
        entry('Edit cell', 'F2'),
        entry('Clear cell', 'Delete'),
        entry('Cancel edit', 'Esc'),
      ],
    },
    {
      title: 'Search',
      entries: [entry('Find', m, 'F'), entry('Next match', 'Enter'), entry('Previous match', 'Shift', 'Enter'), entry('Close search', 'Esc')],
    },
  ];
}

/**
 * The groups in two columns of whole groups, in order, as even in height as they can be: the
 * first column takes the leading groups up to the split where the taller side is lowest (the
 * later split on a tie). A group's height counts its title as one line.
 */
export function twoColumns(groups: ShortcutGroup[]): [ShortcutGroup[], ShortcutGroup[]] {
  const heights = groups.map((group) => group.entries.length + 1);
  const total = heights.reduce((sum, h) => sum + h, 0);
  let best = 0;
  let bestTaller = total;
  let left = 0;
  for (let split = 0; split <= groups.length; split++) {
    const taller = Math.max(left, total - left);
    if (taller <= bestTaller) [best, bestTaller] = [split, taller];
    left += heights[split] ?? 0;
  }
  return [groups.slice(0, best), groups.slice(best)];
}
