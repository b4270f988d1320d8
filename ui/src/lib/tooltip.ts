export const TOOLTIP_DELAY_MS = 120;
export const TOOLTIP_GAP = 4;
export const TOOLTIP_MARGIN = 6;

/** Left edge of a tooltip pulled back to keep the margin from the window's right edge. */
export function tooltipLeft(left: number, width: number, windowWidth: number): number {
  return Math.max(TOOLTIP_MARGIN, Math.min(left, windowWidth - TOOLTIP_MARGIN - width));
}

/** Shows something after the pointer has rested for the delay; leaving cancels or hides it. */
export function createHoverDelay<T>(show: (value: T) => void, hide: () => void, delayMs = TOOLTIP_DELAY_MS) {
  let timer: ReturnType<typeof setTimeout> | undefined;
  return {
    enter(value: T) {
      clearTimeout(timer);
      timer = setTimeout(() => show(value), delayMs);
    },
    leave() {
      clearTimeout(timer);
      hide();
    },
  };
}
