// The page-wide stores. Importing this module creates them, which applies the theme before any
// component exists.
import { derived } from 'svelte/store';
import { createBusyTracker } from './lib/busy';
import { pageTitle } from './lib/document';
import { createDocumentStore, createRecentFilesStore, createThemeStore } from './lib/stores';

export const themeStore = createThemeStore(window.localStorage, document.documentElement);
export const recentFilesStore = createRecentFilesStore(window.localStorage);
export const documentStore = createDocumentStore();
export const titleStore = derived(documentStore, pageTitle);
/** The long-running command the user waits for, once it has taken a noticeable time. */
export const busyStore = createBusyTracker();
