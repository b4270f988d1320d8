// The page's first picture is the welcome screen as the build rendered it into index.html. The
// small start-up script fits that picture to the stored settings before it is drawn and keeps what
// the user does to it; the page's script then takes over with the same markup, live.
import { FILE_AT_START } from './platform';
import { parseRecent, RECENT_KEY } from './recent';
import { readItem, readTheme, type KeyValueStorage } from './settings';

/** Sent on the document once the live page has replaced the prerendered picture. */
export const LIVE_EVENT = 'veldra-live';

/** The buttons of the picture and of the live page, in the same order in both. */
const BUTTONS = '#app button';

/**
 * Whether the prerendered welcome panel is the one the live page will show: it cannot list the
 * stored recent files, and with a file on its way the live page shows no welcome panel at all.
 */
export type WelcomeStart = 'now' | 'later';

export function welcomeStart(storage: KeyValueStorage, hash: string): WelcomeStart {
  if (hash === FILE_AT_START) return 'later';
  return parseRecent(readItem(storage, RECENT_KEY)).length > 0 ? 'later' : 'now';
}

/** Sets the root's attributes the stylesheet draws the first picture by. */
export function applyStartSettings(storage: KeyValueStorage, root: HTMLElement, hash: string): void {
  root.dataset.theme = readTheme(storage);
  root.dataset.welcome = welcomeStart(storage, hash);
}

type HeldInput = { button: number } | { key: KeyboardEvent };

/**
 * Until the live page takes over, clicks on the picture's buttons and key presses are kept, then
 * handed to the live page in their order: the picture works as soon as it is seen.
 */
export function holdEarlyInput(doc: Document): void {
  const held: HeldInput[] = [];
  const onClick = (event: MouseEvent) => {
    const button = event.target instanceof Element ? event.target.closest(BUTTONS) : null;
    if (!button) return;
    event.preventDefault();
    event.stopPropagation();
    held.push({ button: [...doc.querySelectorAll(BUTTONS)].indexOf(button) });
  };
  const onKey = (event: KeyboardEvent) => {
    event.preventDefault();
    held.push({ key: event });
  };
  doc.addEventListener('click', onClick, true);
  doc.addEventListener('keydown', onKey, true);
  doc.addEventListener(
    LIVE_EVENT,
    () => {
      doc.removeEventListener('click', onClick, true);
      doc.removeEventListener('keydown', onKey, true);
      for (const input of held) replay(doc, input);
    },
    { once: true },
  );
}

function replay(doc: Document, input: HeldInput): void {
  if ('button' in input) {
    doc.querySelectorAll<HTMLElement>(BUTTONS)[input.button]?.click();
  } else {
    // A new event with the kept one's key, modifiers and bubbling, not yet cancelled.
    doc.body.dispatchEvent(new KeyboardEvent('keydown', input.key));
  }
}

/** Runs `then` once the prerendered picture's first frame is out, in the next frame's update:
 *  started in the first one, fetching and parsing the page's script still delayed that frame on
 *  the screen. A hidden window draws no frames: there it runs at once; a window hidden meanwhile
 *  runs it when it is shown again. */
export function afterFirstFrame(doc: Document, then: () => void): void {
  if (doc.visibilityState === 'hidden') then();
  else requestAnimationFrame(() => requestAnimationFrame(then));
}

/**
 * Mounts the live page beside the prerendered picture and removes the picture in the same task, so
 * that no frame shows both or neither; then hands it the input kept meanwhile.
 */
export function takeOver(target: HTMLElement, mountLive: () => void, flush: () => void): void {
  const doc = target.ownerDocument;
  const picture = [...target.childNodes];
  mountLive();
  for (const node of picture) node.remove();
  delete doc.documentElement.dataset.welcome;
  flush();
  doc.dispatchEvent(new Event(LIVE_EVENT));
}
