import type { ZoomStep } from './zoom';

export type ShortcutAction =
  | { kind: 'zoom'; step: ZoomStep }
  | { kind: 'undo' | 'redo' | 'save' | 'saveAs' | 'open' | 'new' };

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  shiftKey: boolean;
}

/** The page-wide action of a key press with Ctrl or Cmd, or null when it has none. */
export function shortcutFor(press: KeyPress, cmdKeyboard: boolean): ShortcutAction | null {
  if (!press.ctrlKey && !press.metaKey) return null;
  const key = press.key;
  const lower = key.toLowerCase();
  if (key === '=' || key === '+') return { kind: 'zoom', step: 'in' };
  if (key === '-' || key === '_') return { kind: 'zoom', step: 'out' };
  if (key === '0') return { kind: 'zoom', step: 'reset' };
  if (lower === 'z' && !press.shiftKey) return { kind: 'undo' };
  if (lower === 'z' && press.shiftKey) return cmdKeyboard ? { kind: 'redo' } : null;
  if (lower === 'y') return cmdKeyboard ? null : { kind: 'redo' };
  if (lower === 's') return { kind: press.shiftKey ? 'saveAs' : 'save' };
  if (lower === 'o') return { kind: 'open' };
  if (lower === 'n') return { kind: 'new' };
  return null;
}
