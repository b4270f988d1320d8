// The program hands the page its font lists without the families fontconfig cannot give, and the
// page draws with the same fonts as with its full lists. A fontconfig setup of the test's own makes
// the outcome the same on every machine: the DejaVu fonts, "Menlo" bound as the same font as DejaVu
// Sans Mono, and "Segoe UI" only weakly aliased to DejaVu Serif, which WebKit does not take.
import assert from 'node:assert/strict';
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, join } from 'node:path';
import { fileURLToPath } from 'node:url';
import { after, before, test } from 'node:test';
import { startDesktop, waitFor } from './harness.mjs';

const here = dirname(fileURLToPath(import.meta.url));
const stylesheet = readFileSync(join(here, '../../../ui/src/app.css'), 'utf8');
const declared = (name) => stylesheet.match(new RegExp(`${name}: ([^;]+);`))[1];

let desktop;
const folder = mkdtempSync(join(tmpdir(), 'veldra-fonts-'));
before(async () => {
  const config = join(folder, 'fonts.conf');
  writeFileSync(config, `<?xml version="1.0"?>
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <cachedir>/var/cache/fontconfig</cachedir>
  <alias binding="same"><family>Menlo</family><accept><family>DejaVu Sans Mono</family></accept></alias>
  <alias><family>Segoe UI</family><accept><family>DejaVu Serif</family></accept></alias>
</fontconfig>
`);
  process.env.FONTCONFIG_FILE = config;
  desktop = await startDesktop();
});
after(async () => {
  await desktop.stop();
  rmSync(folder, { recursive: true, force: true });
});

test('the page gets each font list from its first family WebKit can use, drawing the same text', async () => {
  const app = await desktop.launch({ program: 'veldra' });
  try {
    await waitFor(() => app.script('return Boolean(document.querySelector(\'[aria-label="Welcome"]\')?.offsetHeight)'),
      { what: 'the welcome panel' });
    const used = (name) => app.script(
      'return getComputedStyle(document.documentElement).getPropertyValue(arguments[0]).trim()', name);
    assert.equal(await used('--font-sans'), 'system-ui, sans-serif');
    assert.equal(await used('--font-mono'), '"Menlo", monospace');

    // Text measured in every weight and style the page uses, in each of the given font lists.
    const widths = (...lists) => app.script(`
      const context = document.createElement('canvas').getContext('2d');
      return ['', 'italic ', '500 ', '600 ', 'bold '].map((style) => arguments[0].map((list) => {
        context.font = style + '13px ' + list;
        return context.measureText('Veldra 0123456789 WMilw').width;
      }));`, lists);
    // WebKit's own rule, which the program's follows: a family bound as the same font is drawn in
    // it, a weakly aliased one is passed over.
    for (const [menlo, dejavu] of await widths("'Menlo'", "'DejaVu Sans Mono'")) assert.equal(menlo, dejavu);
    for (const [segoe, sans, serif] of await widths("'Segoe UI', 'DejaVu Sans'", "'DejaVu Sans'", "'DejaVu Serif'")) {
      assert.equal(segoe, sans);
      assert.notEqual(segoe, serif);
    }
    // The full list and the list the page got: the same font drew the text.
    for (const name of ['--font-sans', '--font-mono']) {
      for (const [full, given] of await widths(declared(name), await used(name))) assert.equal(given, full, name);
    }
  } finally {
    await app.quit();
  }
});
