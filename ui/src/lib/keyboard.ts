/** A system with a Cmd key, judged by the platform name the web view reports. */
export function isCmdKeyboard(platform: string): boolean {
  return platform.toUpperCase().includes('MAC');
}

export const cmdKeyboard = typeof navigator !== 'undefined' && isCmdKeyboard(navigator.platform);

/** The modifier's name in tooltips. */
export const modName = cmdKeyboard ? 'Cmd' : 'Ctrl';

export interface CellKeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey: boolean;
  shiftKey: boolean;
}

/** The key that shows the shortcuts overlay from anywhere but a text field. */
export const HELP_KEY = '?';

/** What a key does on a focused cell that is not being edited; `prevent` says whether its default goes. */
export type CellKeyAction =
  | { kind: 'edit'; prevent: true }
  | { kind: 'type'; prevent: false }
  | { kind: 'navigate'; rowStep: number; colStep: number; wrap: boolean; extend: boolean; prevent: true }
  | { kind: 'page'; direction: 1 | -1; extend: boolean; prevent: true }
  | { kind: 'selectRows'; prevent: true }
  | { kind: 'clear'; prevent: false };

const ARROWS: Record<string, [number, number]> = {
  ArrowUp: [-1, 0],
  ArrowDown: [1, 0],
  ArrowLeft: [0, -1],
  ArrowRight: [0, 1],
};

export function cellKeyAction(press: CellKeyPress): CellKeyAction | null {
  const { key, shiftKey } = press;
  if (key === 'Enter' || key === 'F2') return { kind: 'edit', prevent: true };
  const arrow = ARROWS[key];
  if (arrow) return { kind: 'navigate', rowStep: arrow[0], colStep: arrow[1], wrap: false, extend: shiftKey, prevent: true };
  // A page key moves the cursor with the view, as in a spreadsheet, rather than scrolling it away.
  if (key === 'PageDown' || key === 'PageUp') return { kind: 'page', direction: key === 'PageDown' ? 1 : -1, extend: shiftKey, prevent: true };
  // Home and End go along the row, as in a spreadsheet (with Ctrl or Cmd they are the page's
  // first- and last-row shortcuts); left to the browser they would scroll the grid off the cursor.
  if ((key === 'Home' || key === 'End') && !press.ctrlKey && !press.metaKey) {
    return { kind: 'navigate', rowStep: 0, colStep: key === 'Home' ? -Infinity : Infinity, wrap: false, extend: shiftKey, prevent: true };
  }
  if (key === 'Tab') return { kind: 'navigate', rowStep: 0, colStep: shiftKey ? -1 : 1, wrap: true, extend: false, prevent: true };
  if (key === ' ' && shiftKey) return { kind: 'selectRows', prevent: true };
  if (key === 'Delete' || key === 'Backspace') return { kind: 'clear', prevent: false };
  // Only a key that types text opens the editor: a modifier or a page shortcut would leave an
  // empty editor behind that a later loss of focus could write.
  const modified = press.ctrlKey || press.metaKey || press.altKey;
  if ([...key].length === 1 && !modified && key !== HELP_KEY) return { kind: 'type', prevent: false };
  return null;
}

/** An arrow or page key: one that moves the cursor rather than typing or acting on it. */
export function isMoveKey(press: CellKeyPress): boolean {
  const action = cellKeyAction(press);
  return action?.kind === 'page' || (action?.kind === 'navigate' && !action.wrap);
}

/** A text field: the cell and header editors, the search fields, the filter value. */
export function isTextInput(target: EventTarget | null): boolean {
  return (
    target instanceof HTMLTextAreaElement ||
    (target instanceof HTMLInputElement && (target.type === 'text' || target.type === 'search'))
  );
}
