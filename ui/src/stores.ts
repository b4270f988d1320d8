// The page-wide stores and the core's commands. Importing this module creates them, which applies the theme before any
// component exists.
import { derived } from 'svelte/store';
import { createBusyTracker, progressOf } from './lib/busy';
import { coreOf } from './lib/commands';
import { pageTitle } from './lib/document';
import { invoke, listen, onAnswer } from './lib/platform';
import { createDocumentStore, createRecentFilesStore, createThemeStore } from './lib/stores';

export const themeStore = createThemeStore(window.localStorage, document.documentElement);
export const recentFilesStore = createRecentFilesStore(window.localStorage);
export const documentStore = createDocumentStore();
export const titleStore = derived(documentStore, pageTitle);
/** The long-running command the user waits for, once it has taken a noticeable time. */
export const busyStore = createBusyTracker();
/** The core's commands as typed methods. */
export const core = coreOf(invoke);

// The core reports progress only for the command it runs now, so any answer ends the report.
void listen('progress', (payload) => {
  const progress = progressOf(payload);
  if (progress) busyStore.progress(progress);
});
onAnswer(() => busyStore.answered());

