import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createToast } from './toast';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

describe('toast', () => {
  it('hides itself 3 s after it appeared; a second text replaces the first without more time', () => {
    const toast = createToast();
    toast.show('Row 12 deleted');
    vi.advanceTimersByTime(2000);
    toast.show("Column 'Price' deleted");
    expect(get(toast)).toEqual({ message: "Column 'Price' deleted", visible: true });
    vi.advanceTimersByTime(999);
    expect(get(toast).visible).toBe(true);
    vi.advanceTimersByTime(1);
    expect(get(toast).visible).toBe(false);
  });

  it('starts a full 3 s again when it appears anew, after being hidden early', () => {
    const toast = createToast();
    toast.show('Row 1 deleted');
    vi.advanceTimersByTime(2500);
    toast.hide();
    toast.show('Row 2 deleted');
    vi.advanceTimersByTime(2999);
    expect(get(toast)).toEqual({ message: 'Row 2 deleted', visible: true });
    vi.advanceTimersByTime(1);
    expect(get(toast).visible).toBe(false);
  });
});
