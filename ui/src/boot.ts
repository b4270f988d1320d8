// Runs before the page is first drawn (a plain script in the head, not a module): the prerendered
// welcome screen is drawn in the stored theme, and what the user does to it is kept for the live page.
import { afterFirstFrame, applyStartSettings, holdEarlyInput } from './lib/startup';
import { FILE_AT_START } from './lib/platform';

applyStartSettings(localStorage, document.documentElement, location.hash);
holdEarlyInput(document);

// The page's script is loaded once the document is and the picture has been drawn, so that it
// does not hold that frame back; with a file on its way the file's rows matter more, and it is
// loaded as soon as the document is.
declare const PAGE_SCRIPT: string;
const load = () => {
  const script = document.createElement('script');
  script.type = 'module';
  script.src = PAGE_SCRIPT;
  document.head.append(script);
};
document.addEventListener('DOMContentLoaded', () =>
  location.hash === FILE_AT_START ? load() : afterFirstFrame(document, load),
);
