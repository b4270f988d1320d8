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
