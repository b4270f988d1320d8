import './app.css';
import { flushSync, mount } from 'svelte';
import App from './App.svelte';
import { fileArrivesAtStart } from './lib/platform';
import { afterFirstFrame, takeOver } from './lib/startup';

const target = document.getElementById('app')!;
const goLive = () => takeOver(target, () => mount(App, { target }), flushSync);
// The prerendered picture is drawn first and the live page built after that frame; but with a file
// on its way its rows matter more, and the live page asks for them at once.
if (fileArrivesAtStart()) goLive();
else afterFirstFrame(document, goLive);
