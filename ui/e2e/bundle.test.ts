import { readdirSync, statSync } from 'node:fs';
import { join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { expect, test } from '@playwright/test';

test('the built page stays within 150 kB of JavaScript and CSS before compression', () => {
  const assets = fileURLToPath(new URL('../dist-e2e/assets', import.meta.url));
  const files = readdirSync(assets).filter((name) => /\.(js|css)$/.test(name));
  const bytes = files.reduce((sum, name) => sum + statSync(join(assets, name)).size, 0);
  console.log(`page assets: ${files.length} files, ${bytes} bytes`);
  expect(files.some((name) => name.endsWith('.js'))).toBe(true);
  expect(bytes).toBeLessThanOrEqual(150_000);
});
