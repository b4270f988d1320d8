import { describe, expect, it } from 'vitest';
import { cellKeyAction, isCmdKeyboard, isMoveKey } from './keyboard';

const press = (key: string, mods: { shift?: boolean; ctrl?: boolean; meta?: boolean; alt?: boolean } = {}) => ({
  key,
  shiftKey: mods.shift ?? false,
  ctrlKey: mods.ctrl ?? false,
  metaKey: mods.meta ?? false,
  altKey: mods.alt ?? false,
});

describe('keys on a focused cell', () => {
  it.each([
    ['Enter opens the editor', press('Enter'), { kind: 'edit', prevent: true }],
    ['F2 opens the editor', press('F2'), { kind: 'edit', prevent: true }],
    ['ArrowDown moves a row', press('ArrowDown'), { kind: 'navigate', rowStep: 1, colStep: 0, wrap: false, extend: false, prevent: true }],
    ['Shift+ArrowLeft extends', press('ArrowLeft', { shift: true }), { kind: 'navigate', rowStep: 0, colStep: -1, wrap: false, extend: true, prevent: true }],
    ['Tab wraps without extending', press('Tab'), { kind: 'navigate', rowStep: 0, colStep: 1, wrap: true, extend: false, prevent: true }],
    ['Shift+Tab wraps back', press('Tab', { shift: true }), { kind: 'navigate', rowStep: 0, colStep: -1, wrap: true, extend: false, prevent: true }],
    ['PageDown moves the cursor a page', press('PageDown'), { kind: 'page', direction: 1, extend: false, prevent: true }],
    ['Shift+PageUp extends a page up', press('PageUp', { shift: true }), { kind: 'page', direction: -1, extend: true, prevent: true }],
    ['Home goes to the row\'s first cell', press('Home'), { kind: 'navigate', rowStep: 0, colStep: -Infinity, wrap: false, extend: false, prevent: true }],
    ['Shift+End extends to the row\'s last cell', press('End', { shift: true }), { kind: 'navigate', rowStep: 0, colStep: Infinity, wrap: false, extend: true, prevent: true }],
    ['Ctrl+Home is left to the shortcuts', press('Home', { ctrl: true }), null],
    ['Cmd+End is left to the shortcuts', press('End', { meta: true }), null],
    ['Shift+Space selects rows', press(' ', { shift: true }), { kind: 'selectRows', prevent: true }],
    ['Delete clears', press('Delete'), { kind: 'clear', prevent: false }],
    ['Backspace clears', press('Backspace'), { kind: 'clear', prevent: false }],
    ['a letter starts typing', press('x'), { kind: 'type', prevent: false }],
    ['a space starts typing', press(' '), { kind: 'type', prevent: false }],
    ['a non-Latin letter starts typing', press('ж'), { kind: 'type', prevent: false }],
    ['Ctrl+C is left to the shortcuts', press('c', { ctrl: true }), null],
    ['Cmd+V is left to the shortcuts', press('v', { meta: true }), null],
    ['Escape does nothing', press('Escape'), null],
    ['"?" is left to the shortcuts overlay', press('?', { shift: true }), null],
    ['Alt+letter types nothing', press('a', { alt: true }), null],
    ['Cmd+letter types nothing', press('b', { meta: true }), null],
    ['a digit starts typing', press('7'), { kind: 'type', prevent: false }],
  ])('%s', (_, keyPress, action) => {
    expect(cellKeyAction(keyPress)).toEqual(action);
  });
});

describe('isMoveKey', () => {
  it.each([
    ['ArrowUp', press('ArrowUp'), true],
    ['Shift+ArrowRight', press('ArrowRight', { shift: true }), true],
    ['PageDown', press('PageDown'), true],
    ['End', press('End'), true],
    ['Tab', press('Tab'), false],
    ['a letter', press('x'), false],
    ['Enter', press('Enter'), false],
  ])('%s', (_, keyPress, moves) => {
    expect(isMoveKey(keyPress)).toBe(moves);
  });
});

describe('isCmdKeyboard', () => {
  it.each([
    ['MacIntel', true],
    ['macOS', true],
    ['Linux x86_64', false],
    ['Win32', false],
  ])('%s', (platform, result) => {
    expect(isCmdKeyboard(platform)).toBe(result);
  });
});
