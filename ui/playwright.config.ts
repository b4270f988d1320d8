import { defineConfig } from '@playwright/test';

// Debian's chromium, headless; browsers cannot be downloaded on the build machines.
export default defineConfig({
  testDir: './e2e',
  outputDir: './test-artifacts/results',
  globalSetup: './e2e/global-setup.ts',
  // One bridge and one browser page at a time: the machines have two cores.
  workers: 1,
  fullyParallel: false,
  timeout: 60_000,
  expect: { timeout: 10_000 },
  reporter: [['list']],
  use: {
    headless: true,
    viewport: { width: 1100, height: 700 },
    screenshot: 'only-on-failure',
    launchOptions: {
      executablePath: '/usr/bin/chromium',
      args: [
        '--no-sandbox',
        '--disable-gpu',
        '--disable-background-networking',
        '--disable-component-update',
        '--disable-sync',
        '--no-first-run',
      ],
    },
  },
});
