import './app.css';
import { flushSync, mount } from 'svelte';
import App from './App.svelte';
import { takeOver } from './lib/startup';

const target = document.getElementById('app')!;
takeOver(target, () => mount(App, { target }), flushSync);
