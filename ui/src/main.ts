import './app.css';
import { documentStore } from './stores';
import { mount } from 'svelte';
import App from './App.svelte';

mount(App, { target: document.getElementById('app')! });

// The browser tests' build only: lets a test stand in for an edit while the core has no edit
// commands yet. Production builds drop this block.
if (import.meta.env.MODE === 'e2e') {
  (window as unknown as { __veldraTest: object }).__veldraTest = { markDirty: documentStore.markDirty };
}
