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
    ['Ctrl+F', ctrl('f'), false, { kind: 'search' }],
    ['Ctrl+Shift+D upper case', ctrl('D', true), false, { kind: 'stats' }],
    ['Ctrl+Shift+D lower case', ctrl('d', true), false, { kind: 'stats' }],
    ['Ctrl+D', ctrl('d'), false, { kind: 'duplicateRow' }],
    ['Cmd+A', cmd('a'), true, { kind: 'selectAll' }],
    ['Ctrl+C', ctrl('c'), false, { kind: 'copy' }],
    ['Cmd+X', cmd('x'), true, { kind: 'cut' }],
    ['Ctrl+V', ctrl('v'), false, { kind: 'paste' }],
    ['Ctrl+Home', ctrl('Home'), false, { kind: 'firstRow' }],
    ['Cmd+End', cmd('End'), true, { kind: 'lastRow' }],
  ])('%s', (_, press, cmdKeyboard, action) => {
    expect(shortcutFor(press, cmdKeyboard)).toEqual(action);
  });

  // In a text field the grid's bindings give way to the field's own; the rest still apply.
  it.each([
    ['Ctrl+C', ctrl('c'), null],
    ['Ctrl+V', ctrl('v'), null],
    ['Ctrl+X', ctrl('x'), null],
    ['Ctrl+A', ctrl('a'), null],
    ['Ctrl+D', ctrl('d'), null],
    ['Ctrl+Shift+D', ctrl('D', true), null],
    ['Ctrl+Home', ctrl('Home'), null],
    ['Ctrl+End', ctrl('End'), null],
    ['Ctrl+S', ctrl('s'), { kind: 'save' }],
    ['Ctrl+Z', ctrl('z'), { kind: 'undo' }],
    ['Ctrl+F', ctrl('f'), { kind: 'search' }],
  ])('%s from a text field', (_, press, action) => {
    expect(shortcutFor(press, false, true)).toEqual(action);
  });
});
