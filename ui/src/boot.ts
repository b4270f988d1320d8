// Runs before the page is first drawn (a plain script in the head, not a module): the prerendered
// welcome screen is drawn in the stored theme, what the user does to it is kept for the live page,
// and the page's script is loaded only once the picture is on the screen.
import { applyStartSettings, holdEarlyInput, startLivePage } from './lib/startup';

/** The page's script, relative to this one; set by the build. */
declare const PAGE_SCRIPT: string;

applyStartSettings(window.localStorage, document.documentElement, window.location.hash);
holdEarlyInput(document);
startLivePage(document, window.location.hash, () => void import(/* @vite-ignore */ PAGE_SCRIPT));
