import './app.css';
import { flushSync, mount } from 'svelte';
import App from './App.svelte';
import { takeOver } from './lib/startup';

// The start-up script loads this once the prerendered picture is drawn; it is replaced at once.
const target = document.getElementById('app')!;
takeOver(target, () => mount(App, { target }), flushSync);
