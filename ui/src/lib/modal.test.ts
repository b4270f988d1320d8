import { describe, expect, it } from 'vitest';
import { cycledIndex } from './modal';

describe('Tab inside a modal', () => {
  it.each([
    { at: -1, step: 1, next: 0, why: 'from outside, Tab starts at the first part' },
    { at: -1, step: -1, next: 3, why: 'from outside, Shift+Tab starts at the last part' },
    { at: 1, step: 1, next: 2, why: 'Tab moves on' },
    { at: 3, step: 1, next: 0, why: 'Tab wraps from the last to the first part' },
    { at: 0, step: -1, next: 3, why: 'Shift+Tab wraps from the first to the last part' },
    { at: 2, step: -1, next: 1, why: 'Shift+Tab moves back' },
  ] as const)('$why', ({ at, step, next }) => {
    expect(cycledIndex(at, 4, step)).toBe(next);
  });
});
