import { describe, expect, it } from 'vitest';
import { drawnWindow, MAX_BODY_HEIGHT, ROW_HEIGHT, scrollMap } from './rowWindow';

describe('drawnWindow without compression', () => {
  it.each([
    // viewCount, scrollTop, viewport, first, end, top spacer, bottom spacer
    [1_000, 0, 600, 0, 38, 0, 962 * 28],
    [1_000, 28 * 100 + 10, 600, 92, 130, 92 * 28, 870 * 28],
    [1_000, 28 * 990, 600, 982, 1000, 982 * 28, 0],
    [10, 0, 600, 0, 10, 0, 0],
    [0, 0, 600, 0, 0, 0, 0],
  ])('%d rows at %d in %d px draws %d to %d', (count, top, height, first, end, topSpacer, bottomSpacer) => {
    expect(drawnWindow(count, top, top, height)).toEqual({ first, end, topSpacer, bottomSpacer });
  });

  it('never draws more than the visible rows and 16', () => {
    for (const height of [1, 27, 28, 29, 600, 1001]) {
      const { first, end } = drawnWindow(1_000_000, 5000, 5000, height);
      expect(end - first).toBeLessThanOrEqual(Math.ceil(height / ROW_HEIGHT) + 16);
    }
  });
});

describe('scrollMap', () => {
  it('maps one to one while the full height fits', () => {
    const map = scrollMap(Math.floor(MAX_BODY_HEIGHT / ROW_HEIGHT), 600);
    expect(map.bodyHeight).toBe(map.fullHeight);
    expect([map.toVirtual(123456), map.toReal(123456)]).toEqual([123456, 123456]);
  });

  it.each([1_000_000, 10_000_000, 50_000_000])('compresses %d rows below the cap and reaches both ends', (rows) => {
    const height = 700;
    const map = scrollMap(rows, height);
    expect(map.bodyHeight).toBe(MAX_BODY_HEIGHT);
    const realMax = map.bodyHeight - height;
    expect(map.toVirtual(0)).toBe(0);
    expect(map.toVirtual(realMax)).toBe(map.fullHeight - height);
    expect(map.toVirtual(realMax / 2)).toBeGreaterThan(map.fullHeight * 0.49);
    expect(map.toVirtual(realMax / 2)).toBeLessThan(map.fullHeight * 0.51);
    for (const real of [0, 100, 500, 12345, realMax / 3, realMax - 300, realMax]) {
      expect(Math.abs(map.toReal(map.toVirtual(real)) - real)).toBeLessThanOrEqual(1);
    }
  });

  it('lays the drawn rows out so that the row under the scroll top is at the top of the viewport', () => {
    const rows = 10_000_000;
    const height = 600;
    const map = scrollMap(rows, height);
    const realMax = map.bodyHeight - height;
    for (let real = 0; real <= realMax; real += 9973) {
      const virtual = map.toVirtual(real);
      const win = drawnWindow(rows, virtual, real, height, map.bodyHeight);
      // The spacers and drawn rows fill the body exactly and never go negative.
      expect(win.topSpacer).toBeGreaterThanOrEqual(0);
      expect(win.topSpacer + (win.end - win.first) * ROW_HEIGHT + win.bottomSpacer).toBe(map.bodyHeight);
      // Every row that is visible is drawn, at its place on the full height shifted by the compression.
      const firstVisible = Math.floor(virtual / ROW_HEIGHT);
      const lastVisible = Math.min(rows - 1, Math.floor((virtual + height - 1) / ROW_HEIGHT));
      expect(win.first).toBeLessThanOrEqual(firstVisible);
      expect(win.end).toBeGreaterThan(lastVisible);
      expect(win.topSpacer + (firstVisible - win.first) * ROW_HEIGHT - real).toBe(firstVisible * ROW_HEIGHT - virtual);
    }
  });

  it('draws the last row at the very bottom of a compressed body', () => {
    const rows = 10_000_000;
    const height = 600;
    const map = scrollMap(rows, height);
    const real = map.bodyHeight - height;
    const win = drawnWindow(rows, map.toVirtual(real), real, height, map.bodyHeight);
    expect(win.end).toBe(rows);
    expect(win.bottomSpacer).toBe(0);
    expect(win.topSpacer + (win.end - win.first) * ROW_HEIGHT).toBe(map.bodyHeight);
  });
});
