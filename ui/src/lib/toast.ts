import { writable, type Readable } from 'svelte/store';

export const TOAST_LIFETIME_MS = 3000;

export interface ToastState {
  message: string;
  visible: boolean;
}

/**
 * A notice that hides itself 3 s after it appeared. A new text while it is up replaces the old
 * one without giving it more time.
 */
export function createToast(lifetimeMs = TOAST_LIFETIME_MS) {
  const state = writable<ToastState>({ message: '', visible: false });
  let visible = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const hide = () => {
    clearTimeout(timer);
    visible = false;
    state.update((s) => ({ ...s, visible: false }));
  };
  return {
    subscribe: state.subscribe as Readable<ToastState>['subscribe'],
    show(message: string) {
      if (!visible) {
        visible = true;
        clearTimeout(timer);
        timer = setTimeout(hide, lifetimeMs);
      }
      state.set({ message, visible: true });
    },
    hide,
  };
}
