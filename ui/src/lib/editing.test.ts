import { describe, expect, it } from 'vitest';
import { clipboardMessage, deletedRowText, editorKey, renamedHeader, withOriginalBreaks } from './editing';

describe('clipboard messages', () => {
  it.each([
    ['Copied', 1, 1, 'Copied cell'],
    ['Copied', 3, 2, 'Copied 3×2'],
    ['Cut', 1, 1, 'Cut cell'],
    ['Cut', 1, 4, 'Cut 1×4'],
    ['Pasted', 1, 1, 'Pasted cell'],
    ['Pasted', 10000, 10, 'Pasted 10000×10'],
  ] as const)('%s %i×%i', (verb, rows, cols, text) => {
    expect(clipboardMessage(verb, { rows, cols })).toBe(text);
  });
});

describe('header renames', () => {
  it.each([
    ['a new name', 'price', 'cost', 'price'],
    ['surrounding spaces are trimmed', ' b ', 'a', 'b'],
    ['spaces only change nothing', '   ', 'a', null],
    ['an empty name changes nothing', '', 'a', null],
    ['the same name changes nothing', 'a', 'a', null],
  ])('%s', (_, draft, current, sent) => {
    expect(renamedHeader(draft, current)).toBe(sent);
  });
});

it('names a deleted row by its number in the whole document', () => {
  expect(deletedRowText(11)).toBe('Row 12 deleted');
});

describe('line breaks through an edit', () => {
  const cell = 'line1\nline2\r\nline3';
  // What a multi-line field shows of it: every break as "\n".
  const shown = 'line1\nline2\nline3';
  it.each([
    ['an untouched text keeps every break', cell, shown, cell],
    ['typing at the end keeps CR LF and LF', cell, `${shown}X`, `${cell}X`],
    ['typing at the start keeps them too', cell, `X${shown}`, `X${cell}`],
    ['a break typed in the middle is a LF', cell, 'line1\nli\nne2\nline3', 'line1\nli\nne2\r\nline3'],
    ['a deleted CR LF goes away whole', cell, 'line1\nline2line3', 'line1\nline2line3'],
    ['a lone CR stays', 'a\rb', 'a\nbc', 'a\rbc'],
    ['a text without breaks is taken as typed', 'abc', 'abXc', 'abXc'],
    ['replacing everything takes the new text', cell, 'new', 'new'],
  ])('%s', (_, original, edited, sent) => {
    expect(withOriginalBreaks(original, edited)).toBe(sent);
  });
});

describe('editor keys', () => {
  it.each([
    ['Enter commits', 'Enter', false, false, 'commit'],
    ['Shift+Enter adds a line break', 'Enter', true, false, 'lineBreak'],
    ['Alt+Enter adds a line break', 'Enter', false, true, 'lineBreak'],
    ['a letter is typing', 'a', false, false, null],
  ] as const)('%s', (_, key, shiftKey, altKey, action) => {
    expect(editorKey({ key, shiftKey, altKey })).toBe(action);
  });
});
