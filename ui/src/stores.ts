// The page-wide stores and the core's commands. Importing this module creates them, which applies the theme before any
// component exists.
import { derived } from 'svelte/store';
import { createBusyTracker, progressOf } from './lib/busy';
import { COMMANDS, coreOf } from './lib/commands';
import { pageTitle } from './lib/document';
import { invoke, listen, onAnswer, rememberBackground } from './lib/platform';
import { createDocumentStore, createRecentFilesStore, createThemeStore } from './lib/stores';

export const themeStore = createThemeStore(window.localStorage, document.documentElement);
// The window shows the theme's background at its next start, before the page has drawn.
themeStore.subscribe(() => {
  rememberBackground(getComputedStyle(document.body).backgroundColor).catch(() => {});
});
export const recentFilesStore = createRecentFilesStore(window.localStorage);
export const documentStore = createDocumentStore();
export const titleStore = derived(documentStore, pageTitle);
/** The long-running command the user waits for, once it has taken a noticeable time. */
export const busyStore = createBusyTracker();
/** The core's commands as typed methods. */
export const core = coreOf(invoke);

// The core reports progress only for the command it runs now, so any answer ends the report;
// except the answer of a cancel request, which comes at once, before the stopped command's.
void listen('progress', (payload) => {
  const progress = progressOf(payload);
  if (progress) busyStore.progress(progress);
});
onAnswer((cmd) => {
  if (cmd !== COMMANDS.cancelWork.name) busyStore.answered();
});

