import { describe, expect, it } from 'vitest';
import { clipboardMessage, deletedRowText, renamedHeader } from './editing';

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
