import './app.css';
import { flushSync, mount } from 'svelte';
import App from './App.svelte';
import { afterFirstFrame, takeOver } from './lib/startup';

const target = document.getElementById('app')!;
// The prerendered picture is drawn first; the live page is built after that frame.
afterFirstFrame(document, () => takeOver(target, () => mount(App, { target }), flushSync));
