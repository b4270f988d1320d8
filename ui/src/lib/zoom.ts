import { readItem, writeItem, type KeyValueStorage } from './settings';

export const ZOOM_MIN = 0.5;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.1;
export const ZOOM_KEY = 'veldra.zoom';

export type ZoomStep = 'in' | 'out' | 'reset';

export function clampZoom(factor: number): number {
  return Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, factor));
}

/** The stored factor; a missing or unreadable value counts as 1. */
export function parseZoom(stored: string | null): number {
  if (stored === null || stored.trim() === '') return 1;
  const factor = Number(stored);
  return Number.isFinite(factor) ? factor : 1;
}

/** Rounded to two decimals so that repeated steps store 1.1, not 1.1000000000000001. */
export function stepZoom(current: number, step: ZoomStep): number {
  const raw = step === 'reset' ? 1 : current + (step === 'in' ? ZOOM_STEP : -ZOOM_STEP);
  return clampZoom(Math.round(raw * 100) / 100);
}

export interface ZoomControl {
  readonly factor: number;
  /** Applies the stored factor, as the page does when it starts. */
  start(): void;
  step(step: ZoomStep): void;
}

/** The page's zoom factor: kept in storage, applied through `apply` whose failures are ignored. */
export function createZoomControl(storage: KeyValueStorage, apply: (factor: number) => Promise<void>): ZoomControl {
  let factor = parseZoom(readItem(storage, ZOOM_KEY));
  const applyNow = () => void apply(clampZoom(factor)).catch(() => {});
  return {
    get factor() {
      return factor;
    },
    start: applyNow,
    step(step) {
      factor = stepZoom(factor, step);
      applyNow();
      writeItem(storage, ZOOM_KEY, String(factor));
    },
  };
}
