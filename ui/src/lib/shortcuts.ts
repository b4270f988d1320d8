import type { ZoomStep } from './zoom';

export type ShortcutAction =
  | { kind: 'zoom'; step: ZoomStep }
  | {
      kind:
        | 'search'
        | 'stats'
        | 'duplicateRow'
        | 'selectAll'
        | 'copy'
        | 'cut'
        | 'paste'
        | 'undo'
        | 'redo'
        | 'save'
        | 'saveAs'
        | 'open'
        | 'new'
        | 'firstRow'
        | 'lastRow';
    };

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/**
 * The page-wide action of a key press with Ctrl or Cmd, or null when it has none. The first
 * matching binding wins; the grid's own bindings stay off inside a text field, where the key
 * keeps its usual meaning.
 */
export function shortcutFor(press: KeyPress, cmdKeyboard: boolean, fromTextInput = false): ShortcutAction | null {
  if (!press.ctrlKey && !press.metaKey) return null;
  const key = press.key;
  const lower = key.toLowerCase();
  if (key === '=' || key === '+') return { kind: 'zoom', step: 'in' };
  if (key === '-' || key === '_') return { kind: 'zoom', step: 'out' };
  if (key === '0') return { kind: 'zoom', step: 'reset' };
  if (lower === 'f') return { kind: 'search' };
  const grid = !fromTextInput;
  if (lower === 'd' && press.shiftKey && grid) return { kind: 'stats' };
  if (lower === 'd' && !press.shiftKey && grid) return { kind: 'duplicateRow' };
  if (lower === 'a' && grid) return { kind: 'selectAll' };
  if (lower === 'c' && grid) return { kind: 'copy' };
  if (lower === 'x' && grid) return { kind: 'cut' };
  if (lower === 'v' && grid) return { kind: 'paste' };
  if (lower === 'z' && !press.shiftKey) return { kind: 'undo' };
  if (lower === 'z' && press.shiftKey) return cmdKeyboard ? { kind: 'redo' } : null;
  if (lower === 'y') return cmdKeyboard ? null : { kind: 'redo' };
  if (lower === 's') return { kind: press.shiftKey ? 'saveAs' : 'save' };
  if (lower === 'o') return { kind: 'open' };
  if (lower === 'n') return { kind: 'new' };
  if (key === 'Home' && grid) return { kind: 'firstRow' };
  if (key === 'End' && grid) return { kind: 'lastRow' };
  return null;
}
