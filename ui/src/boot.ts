// Runs before the page is first drawn (a plain script in the head, not a module): the prerendered
// welcome screen is drawn in the stored theme, and what the user does to it is kept for the live page.
import { applyStartSettings, holdEarlyInput } from './lib/startup';

applyStartSettings(window.localStorage, document.documentElement, window.location.hash);
holdEarlyInput(document);
