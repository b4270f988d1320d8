import { describe, expect, it } from 'vitest';
import { displayDirectory, fileNameOf, shortenName } from './names';

describe('shortenName', () => {
  it.each([
    ['an empty name stays empty', '', ''],
    ['40 characters stay whole', 'a'.repeat(36) + '.csv', 'a'.repeat(36) + '.csv'],
    ['41 characters keep 23 + … + 16', 'abcdefghijklmnopqrstuvw' + 'X'.repeat(2) + 'sixteen_chars.cs', 'abcdefghijklmnopqrstuvw…sixteen_chars.cs'],
    ['a long name keeps its extension', 'quarterly-sales-report-final-version-2026-03.csv', 'quarterly-sales-report-…sion-2026-03.csv'],
  ])('%s', (_, name, shown) => {
    expect(shortenName(name)).toBe(shown);
    expect(Array.from(shortenName(name)).length).toBeLessThanOrEqual(40);
  });

  it('counts characters, not UTF-16 units, and never splits an emoji', () => {
    const name = '😀'.repeat(41);
    expect(shortenName(name)).toBe('😀'.repeat(23) + '…' + '😀'.repeat(16));
  });
});

describe('displayDirectory', () => {
  it.each([
    ['C:\\Users\\user\\Documents\\a.csv', '~\\Documents'],
    ['D:\\data\\a.csv', 'D:\\data'],
    ['/a.csv', ''],
    ['a.csv', ''],
    ['/home/ann/work/q1/a.csv', '~/work/q1'],
    ['/home/ann/a.csv', '~'],
    ['/Users/bob/Desktop/a.csv', '~/Desktop'],
    ['/home/a.csv', '/home'],
    ['/homework/x/a.csv', '/homework/x'],
    ['/srv/home/ann/a.csv', '/srv/home/ann'],
    ['c:\\Users\\user\\a.csv', 'c:\\Users\\user'],
  ])('%s shows %s', (path, directory) => {
    expect(displayDirectory(path)).toBe(directory);
  });
});

describe('fileNameOf', () => {
  it.each([
    ['/data/sales.csv', 'sales.csv'],
    ['C:\\data\\sales.csv', 'sales.csv'],
    ['mixed/dir\\x.csv', 'x.csv'],
    ['plain.csv', 'plain.csv'],
  ])('%s gives %s', (path, name) => {
    expect(fileNameOf(path)).toBe(name);
  });
});
