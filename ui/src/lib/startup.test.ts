import { afterEach, describe, expect, it, vi } from 'vitest';
import { FILE_AT_START } from './platform';
import { RECENT_KEY } from './recent';
import { THEME_KEY } from './settings';
import { afterFirstFrame, applyStartSettings, welcomeStart } from './startup';
import { memoryStorage } from './testStorage';

describe('the first picture before the page script', () => {
  const recent = (value: unknown) => ({ [RECENT_KEY]: typeof value === 'string' ? value : JSON.stringify(value) });

  it.each([
    { name: 'nothing stored', stored: {}, hash: '', start: 'now' },
    { name: 'an empty list', stored: recent([]), hash: '', start: 'now' },
    { name: 'a list that does not parse', stored: recent('[{"path":'), hash: '', start: 'now' },
    { name: 'an object instead of a list', stored: recent({ path: '/a.csv', name: 'a.csv' }), hash: '', start: 'now' },
    { name: 'only entries without a text path', stored: recent([{ name: 'a.csv' }, { path: 3 }]), hash: '', start: 'now' },
    { name: 'one recent file', stored: recent([{ path: '/a.csv', name: 'a.csv' }]), hash: '', start: 'later' },
    { name: 'a file on its way', stored: {}, hash: FILE_AT_START, start: 'later' },
    { name: 'another mark in the address', stored: {}, hash: '#other', start: 'now' },
  ])('$name: the prerendered welcome panel is shown $start', ({ stored, hash, start }) => {
    expect(welcomeStart(memoryStorage(stored), hash)).toBe(start);
  });

  it.each([
    [null, 'dark'],
    ['light', 'light'],
    ['Light', 'dark'],
  ])('stored theme %j is set on the root before anything is drawn', (stored, theme) => {
    const root = { dataset: {} as DOMStringMap } as HTMLElement;
    applyStartSettings(memoryStorage(stored === null ? {} : { [THEME_KEY]: stored }), root, FILE_AT_START);
    expect(root.dataset).toEqual({ theme, welcome: 'later' });
  });
});

describe('the live page waits for the picture to be drawn', () => {
  afterEach(() => {
    vi.useRealTimers();
    vi.unstubAllGlobals();
  });

  it.each([
    { name: 'a hidden window draws nothing: at once', visibility: 'hidden', framesAtMs: [], runsAtMs: [0] },
    { name: 'in the frame after the first, once', visibility: 'visible', framesAtMs: [40, 56, 72], runsAtMs: [56] },
    { name: 'a window hidden after its first frame: when it draws again', visibility: 'visible', framesAtMs: [40, 2500], runsAtMs: [2500] },
    { name: 'no frame: not yet', visibility: 'visible', framesAtMs: [], runsAtMs: [] },
  ])('$name', ({ visibility, framesAtMs, runsAtMs }) => {
    vi.useFakeTimers();
    const frames = [...framesAtMs];
    const start = Date.now();
    // Each callback asked for runs in the next frame after it was asked.
    vi.stubGlobal('requestAnimationFrame', (callback: () => void) => {
      const next = frames.shift();
      if (next !== undefined) setTimeout(callback, next - (Date.now() - start));
    });
    const runs: number[] = [];
    afterFirstFrame({ visibilityState: visibility } as Document, () => runs.push(Date.now()));
    vi.advanceTimersByTime(3000);
    expect(runs.map((at) => at - start)).toEqual(runsAtMs);
  });
});
