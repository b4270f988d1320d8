export const ROW_HEIGHT = 28;
export const OVERSCAN = 8;

/**
 * Browsers cap an element's height (about 33.5 million px in Chromium and WebKit, less in
 * Firefox), and page zoom multiplies it: 28 px rows of a ten-million-row view would be
 * 280 million px, and every row past the cap could never be scrolled to. Beyond this height
 * the body is compressed: its real height stays at the cap and scroll positions are mapped to
 * the full ("virtual") height, linearly in the middle and one to one near both ends, so that
 * the first and the last rows sit exactly where an uncompressed body would put them. Views of
 * up to MAX_BODY_HEIGHT / 28 rows (285,714) are laid out one to one.
 */
export const MAX_BODY_HEIGHT = 8_000_000;

/** Width of each one-to-one band at the ends of a compressed body. */
const EDGE = (OVERSCAN + 2) * ROW_HEIGHT;

export interface ScrollMap {
  /** Height of all rows at 28 px each. */
  fullHeight: number;
  /** Height the body is really given. */
  bodyHeight: number;
  toVirtual(realTop: number): number;
  toReal(virtualTop: number): number;
}

export function scrollMap(viewCount: number, viewportHeight: number): ScrollMap {
  const fullHeight = viewCount * ROW_HEIGHT;
  const bodyHeight = Math.min(fullHeight, MAX_BODY_HEIGHT);
  const extra = fullHeight - bodyHeight;
  // The middle band runs from EDGE to realEnd on the real axis and from EDGE to realEnd + extra
  // on the virtual one; past realEnd both move together again, offset by `extra`.
  const realEnd = bodyHeight - viewportHeight - EDGE;
  if (extra === 0 || realEnd <= EDGE) {
    return { fullHeight, bodyHeight, toVirtual: (top) => top, toReal: (top) => top };
  }
  const slope = (realEnd + extra - EDGE) / (realEnd - EDGE);
  return {
    fullHeight,
    bodyHeight,
    toVirtual: (top) =>
      top <= EDGE ? top : top >= realEnd ? top + extra : Math.round(EDGE + (top - EDGE) * slope),
    toReal: (top) =>
      top <= EDGE ? top : top >= realEnd + extra ? top - extra : Math.round(EDGE + (top - EDGE) / slope),
  };
}

export interface DrawnWindow {
  first: number;
  end: number;
  topSpacer: number;
  bottomSpacer: number;
}

/**
 * The rows to draw for a scroll position, with the spacer heights that put them in place.
 * `virtualTop` is the scroll top on the full height and `realTop` the container's own; they are
 * equal unless the body is compressed.
 */
export function drawnWindow(
  viewCount: number,
  virtualTop: number,
  realTop: number,
  viewportHeight: number,
  bodyHeight = viewCount * ROW_HEIGHT,
): DrawnWindow {
  const count = Math.ceil(viewportHeight / ROW_HEIGHT) + 2 * OVERSCAN;
  // The row at virtualTop must appear at realTop: the drawn block starts (virtualTop - realTop)
  // above where the full layout would put it, and may not start above the body.
  const shift = virtualTop - realTop;
  const first = Math.min(
    viewCount,
    Math.max(0, Math.floor(virtualTop / ROW_HEIGHT) - OVERSCAN, Math.ceil(shift / ROW_HEIGHT)),
  );
  const end = Math.min(viewCount, first + count);
  const topSpacer = first * ROW_HEIGHT - shift;
  return { first, end, topSpacer, bottomSpacer: Math.max(0, bodyHeight - topSpacer - (end - first) * ROW_HEIGHT) };
}
