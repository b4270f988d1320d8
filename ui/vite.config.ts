import { defineConfig } from 'vitest/config';
import { svelte } from '@sveltejs/vite-plugin-svelte';
import { prerenderStart } from './prerender.ts';

export default defineConfig({
  // Relative asset URLs: the desktop serves the build from veldra://app/.
  base: './',
  plugins: [
    svelte({
      // Short scoping classes: every scoped selector and element carries one, and the page's
      // script and stylesheet stay within their size budget; nothing reads the version Svelte
      // would otherwise record on the window.
      compilerOptions: { cssHash: ({ hash, css }) => `v${hash(css)}`, discloseVersion: false },
    }),
    prerenderStart(),
  ],
  build: {
    outDir: 'dist',
    target: ['safari26', 'chrome140'],
    emptyOutDir: true,
    // The page runs under a CSP without 'unsafe-inline': no inlined module preload helper.
    modulePreload: { polyfill: false },
    assetsInlineLimit: 0,
  },
  test: {
    include: ['src/**/*.test.ts'],
  },
});
