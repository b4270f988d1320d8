import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { pageTitle, firstCsvPath, initialDocument } from './document';
import { THEME_KEY } from './settings';
import { createDocumentStore, createThemeStore } from './stores';
import { memoryStorage } from './testStorage';

describe('documentStore', () => {
  it('markSaved takes the name after the last slash or backslash and clears dirty', () => {
    const documents = createDocumentStore();
    documents.set({ ...initialDocument, headers: ['a'], totalRows: 3, isDirty: true });
    documents.markSaved('C:\\work\\out.csv');
    expect(get(documents)).toMatchObject({ filePath: 'C:\\work\\out.csv', fileName: 'out.csv', isDirty: false, totalRows: 3 });
    documents.markSaved('bare.csv');
    expect(get(documents).fileName).toBe('bare.csv');
  });

  it('markDirty changes nothing but the dirty flag', () => {
    const documents = createDocumentStore();
    documents.set({ ...initialDocument, filePath: '/a.csv', fileName: 'a.csv', headers: ['x'], totalRows: 1 });
    const before = get(documents);
    documents.markDirty();
    expect(get(documents)).toEqual({ ...before, isDirty: true });
  });
});

describe('pageTitle', () => {
  it.each([
    [{ fileName: 'data.csv', isDirty: false }, 'data.csv — Veldra'],
    [{ fileName: '', isDirty: true }, '● Untitled — Veldra'],
    [{ fileName: '', isDirty: false }, 'Untitled — Veldra'],
  ])('%j is titled %s', (fields, title) => {
    expect(pageTitle({ ...initialDocument, ...fields })).toBe(title);
  });
});

describe('firstCsvPath', () => {
  it.each([
    [['/x/REPORT.CSV'], '/x/REPORT.CSV'],
    [['/x/a.txt', '/x/b.csv', '/x/c.csv'], '/x/b.csv'],
    [['/x/a.tsv'], null],
    [['/x/csv'], null],
    [[], null],
  ])('%j opens %s', (paths, path) => {
    expect(firstCsvPath(paths)).toBe(path);
  });
});

describe('themeStore', () => {
  const root = () => ({ dataset: {} as DOMStringMap }) as HTMLElement;

  it.each([
    [null, 'dark'],
    ['light', 'light'],
    ['Light', 'dark'],
    ['dark', 'dark'],
  ])('stored %j starts %s and sets data-theme at once', (stored, theme) => {
    const element = root();
    const themes = createThemeStore(memoryStorage(stored === null ? {} : { [THEME_KEY]: stored }), element);
    expect(get(themes)).toBe(theme);
    expect(element.dataset.theme).toBe(theme);
  });

  it('toggle flips, stores and applies the theme', () => {
    const storage = memoryStorage();
    const element = root();
    const themes = createThemeStore(storage, element);
    themes.toggle();
    expect([get(themes), storage.getItem(THEME_KEY), element.dataset.theme]).toEqual(['light', 'light', 'light']);
    themes.toggle();
    expect([get(themes), storage.getItem(THEME_KEY), element.dataset.theme]).toEqual(['dark', 'dark', 'dark']);
  });
});
