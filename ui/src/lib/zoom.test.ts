import { describe, expect, it, vi } from 'vitest';
import { createZoomControl, parseZoom, stepZoom, ZOOM_KEY } from './zoom';
import { memoryStorage } from './testStorage';

describe('stepZoom', () => {
  it.each([
    [1, 'in', 1.1],
    [1, 'out', 0.9],
    [2.5, 'reset', 1],
    [2.95, 'in', 3],
    [3, 'in', 3],
    [0.5, 'out', 0.5],
    [0.55, 'out', 0.5],
    [5, 'in', 3],
  ] as const)('%d zoomed %s gives %d', (from, step, to) => {
    expect(stepZoom(from, step)).toBe(to);
  });

  it('reaches 0.5 after ten steps out from 1', () => {
    let factor = 1;
    for (let i = 0; i < 10; i++) factor = stepZoom(factor, 'out');
    expect(factor).toBe(0.5);
  });
});

describe('parseZoom', () => {
  it.each([
    [null, 1],
    ['', 1],
    ['abc', 1],
    ['1.2', 1.2],
    ['7', 7],
  ])('%j reads as %d', (stored, factor) => {
    expect(parseZoom(stored)).toBe(factor);
  });
});

describe('createZoomControl', () => {
  it('stores short decimal texts and applies the clamped factor', () => {
    const storage = memoryStorage();
    const apply = vi.fn(() => Promise.resolve());
    const zoom = createZoomControl(storage, apply);
    const stored: (string | null)[] = [];
    for (let i = 0; i < 5; i++) {
      zoom.step('in');
      stored.push(storage.getItem(ZOOM_KEY));
    }
    expect(stored).toEqual(['1.1', '1.2', '1.3', '1.4', '1.5']);
    expect(apply).toHaveBeenLastCalledWith(1.5);
  });

  it('continues from the stored factor and clamps what it applies at start', () => {
    const apply = vi.fn(() => Promise.reject(new Error('no web view')));
    const zoom = createZoomControl(memoryStorage({ [ZOOM_KEY]: '4' }), apply);
    zoom.start();
    expect(apply).toHaveBeenCalledWith(3);
    expect(zoom.factor).toBe(4);
    zoom.step('out');
    expect(zoom.factor).toBe(3);
  });
});
