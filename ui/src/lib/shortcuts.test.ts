import { describe, expect, it } from 'vitest';
import { shortcutFor } from './shortcuts';

const ctrl = (key: string, shiftKey = false) => ({ key, ctrlKey: true, metaKey: false, shiftKey });
const cmd = (key: string, shiftKey = false) => ({ key, ctrlKey: false, metaKey: true, shiftKey });

describe('shortcutFor', () => {
  it.each([
    ['Ctrl+=', ctrl('='), false, { kind: 'zoom', step: 'in' }],
    ['Ctrl++', ctrl('+', true), false, { kind: 'zoom', step: 'in' }],
    ['Ctrl+_', ctrl('_', true), false, { kind: 'zoom', step: 'out' }],
    ['Cmd+0', cmd('0'), true, { kind: 'zoom', step: 'reset' }],
    ['Ctrl+Z', ctrl('z'), false, { kind: 'undo' }],
    ['Ctrl+Shift+Z without Cmd key', ctrl('Z', true), false, null],
    ['Cmd+Shift+Z', cmd('Z', true), true, { kind: 'redo' }],
    ['Ctrl+Y', ctrl('y'), false, { kind: 'redo' }],
    ['Cmd+Y', cmd('y'), true, null],
    ['Ctrl+S', ctrl('s'), false, { kind: 'save' }],
    ['Ctrl+Shift+S upper case', ctrl('S', true), false, { kind: 'saveAs' }],
    ['Ctrl+Shift+S lower case', ctrl('s', true), false, { kind: 'saveAs' }],
    ['Ctrl+O', ctrl('o'), false, { kind: 'open' }],
    ['Ctrl works on a Cmd keyboard', ctrl('n'), true, { kind: 'new' }],
    ['a plain key', { key: 's', ctrlKey: false, metaKey: false, shiftKey: false }, false, null],
    ['an unbound key', ctrl('q'), false, null],
  ])('%s', (_, press, cmdKeyboard, action) => {
    expect(shortcutFor(press, cmdKeyboard)).toEqual(action);
  });
});
