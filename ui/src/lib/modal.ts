import type { Attachment } from 'svelte/attachments';

const FOCUSABLE = 'button, [href], input, select, textarea, [tabindex]';

/** Where Tab (step 1) or Shift+Tab (step -1) goes from `at` among `count` items; -1 is none. */
export function cycledIndex(at: number, count: number, step: 1 | -1): number {
  if (at < 0) return step === 1 ? 0 : count - 1;
  return (at + step + count) % count;
}

/** The parts of `container` that Tab reaches, in document order. */
function tabbable(container: HTMLElement): HTMLElement[] {
  return [...container.querySelectorAll<HTMLElement>(FOCUSABLE)].filter(
    (element) => element.tabIndex >= 0 && !element.matches(':disabled') && element.getClientRects().length > 0,
  );
}

// Chromium and WebKit accept this option; the DOM types do not list it yet.
const VISIBLE: FocusOptions & { focusVisible: boolean } = { focusVisible: true };

/** Focuses an element with its focus ring shown, also when the focus is moved by the page. */
export function focusWithRing(element: HTMLElement): void {
  element.focus(VISIBLE);
}

// Open modals, the topmost last: only the topmost one takes stray focus back.
const stack: HTMLElement[] = [];

/**
 * Makes the element a modal: Tab and Shift+Tab cycle through its own parts, focus that lands
 * behind it (a grid cell taking its focus late) comes back to `home` (or the modal itself), and
 * when it goes the focus returns to where it was before it opened.
 */
export function modal(home: () => HTMLElement | undefined = () => undefined): Attachment<HTMLElement> {
  return (container) => {
    const before = document.activeElement;
    const goHome = () => focusWithRing(home() ?? container);
    const onkeydown = (event: KeyboardEvent) => {
      if (event.key !== 'Tab') return;
      event.preventDefault();
      const items = tabbable(container);
      if (items.length === 0) return container.focus();
      const at = items.indexOf(document.activeElement as HTMLElement);
      focusWithRing(items[cycledIndex(at, items.length, event.shiftKey ? -1 : 1)]);
    };
    const onfocusin = (event: FocusEvent) => {
      if (stack.at(-1) === container && !container.contains(event.target as Node)) goHome();
    };
    // After the first redraw, so that `home` is in place.
    const frame = requestAnimationFrame(goHome);
    container.addEventListener('keydown', onkeydown);
    document.addEventListener('focusin', onfocusin);
    stack.push(container);
    return () => {
      stack.splice(stack.indexOf(container), 1);
      cancelAnimationFrame(frame);
      container.removeEventListener('keydown', onkeydown);
      document.removeEventListener('focusin', onfocusin);
      if (before instanceof HTMLElement && before.isConnected) before.focus();
    };
  };
}
