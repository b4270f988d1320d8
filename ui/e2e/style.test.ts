import type { Page } from '@playwright/test';
import { filterContains, openFruit } from './fixtures';
import { artifact, expect, test, type VeldraApp } from './harness';

const THEME_VARIABLES = [
  '--bg', '--toolbar-bg', '--header-bg', '--cell-bg', '--cell-hover', '--cell-selected', '--input-bg', '--border',
  '--border-strong', '--text', '--text-muted', '--accent', '--accent-muted', '--danger', '--danger-muted',
  '--btn-hover', '--btn-active', '--shadow', '--match-bg', '--current-match-bg', '--current-match-outline',
  '--search-count', '--on-accent',
];

const THEMES = {
  dark: {
    '--bg': '#0f1117', '--toolbar-bg': '#161b22', '--header-bg': '#1a1f2a', '--cell-hover': '#161b22', '--cell-selected': '#0d1f3c',
    '--border': '#21262d', '--text': '#e6edf3', '--accent': '#58a6ff', '--accent-muted': '#0d1f3c', '--danger': '#f85149', '--danger-muted': '#3d1a1a',
    '--match-bg': '#2a2400', '--current-match-bg': '#4a3c00', '--current-match-outline': '#f0c040',
    '--search-count': '#f0c040',
  },
  light: {
    '--bg': '#ffffff', '--toolbar-bg': '#f6f8fa', '--header-bg': '#eaeef2', '--cell-hover': '#f6f8fa', '--cell-selected': '#dbeafe',
    '--border': '#d0d7de', '--text': '#1f2328', '--accent': '#1c5cea', '--accent-muted': '#dbeafe', '--danger': '#c4202c', '--danger-muted': '#ffdcd7',
    '--match-bg': '#fef3c7', '--current-match-bg': '#fde68a', '--current-match-outline': '#d97706',
    '--search-count': '#8e6b0b',
  },
} as const;

// Colours outside the themes: the dialog backdrop, the drop overlay and the drag ghost's shadow.
const FIXED = ['#0000008c', '#0d111773', 'rgba(0,0,0,0.3)'];

/**
 * Every colour in use on the page that is not one of the theme's variables or the fixed ones:
 * text, backgrounds, drawn borders and outlines, shadows and icon strokes of all elements.
 */
function foreignColours(page: Page): Promise<string[]> {
  return page.evaluate(
    ([variables, fixed]) => {
      const probe = document.createElement('i');
      document.body.append(probe);
      const resolve = (value: string) => {
        probe.style.color = value;
        return getComputedStyle(probe).color;
      };
      const allowed = new Set(['rgba(0, 0, 0, 0)', ...variables.map((v) => resolve(`var(${v})`)), ...fixed.map(resolve)]);
      probe.remove();
      const found = new Set<string>();
      for (const element of document.querySelectorAll('body *')) {
        const style = getComputedStyle(element);
        if (style.display === 'none' || style.visibility === 'hidden') continue;
        const colours = [style.color, style.backgroundColor];
        for (const side of ['Top', 'Right', 'Bottom', 'Left'] as const) {
          if (parseFloat(style[`border${side}Width`]) > 0 && style[`border${side}Style`] !== 'none') colours.push(style[`border${side}Color`]);
        }
        if (style.outlineStyle !== 'none' && parseFloat(style.outlineWidth) > 0) colours.push(style.outlineColor);
        colours.push(...(style.boxShadow.match(/rgba?\([^)]*\)/g) ?? []));
        if (element instanceof SVGElement && style.stroke !== 'none') colours.push(style.stroke);
        for (const colour of colours) if (!allowed.has(colour)) found.add(`${colour} on ${element.tagName.toLowerCase()}.${element.getAttribute('class') ?? ''}`);
      }
      return [...found];
    },
    [THEME_VARIABLES, FIXED] as const,
  );
}

/**
 * Text that falls below the contrast it needs against what is drawn behind it: 4.5:1, or 3:1
 * for large text and for icons. The text colour is faded by the opacity of its element and of
 * everything around it; the background is every background behind it, laid over each other.
 * Disabled controls and parts hidden from assistive technology (decorative marks) are exempt.
 */
function lowContrast(page: Page): Promise<string[]> {
  return page.evaluate(() => {
    type Rgba = [number, number, number, number];
    const parse = (colour: string): Rgba => {
      const [r, g, b, a = 1] = colour.match(/[\d.]+/g)!.map(Number);
      return [r, g, b, a];
    };
    const over = ([r, g, b, a]: Rgba, [R, G, B]: Rgba): Rgba => [r * a + R * (1 - a), g * a + G * (1 - a), b * a + B * (1 - a), 1];
    const luminance = ([r, g, b]: Rgba) => {
      const lin = (c: number) => ((c /= 255) <= 0.03928 ? c / 12.92 : ((c + 0.055) / 1.055) ** 2.4);
      return 0.2126 * lin(r) + 0.7152 * lin(g) + 0.0722 * lin(b);
    };
    const ratio = (a: Rgba, b: Rgba) => {
      const [x, y] = [luminance(a), luminance(b)].sort((p, q) => q - p);
      return (x + 0.05) / (y + 0.05);
    };
    const behind = (element: Element): Rgba => {
      const layers: Rgba[] = [];
      for (let e: Element | null = element; e; e = e.parentElement) layers.push(parse(getComputedStyle(e).backgroundColor));
      return layers.reduceRight<Rgba>((below, layer) => over(layer, below), [255, 255, 255, 1]);
    };
    const opacity = (element: Element) => {
      let value = 1;
      for (let e: Element | null = element; e; e = e.parentElement) value *= parseFloat(getComputedStyle(e).opacity);
      return value;
    };
    const found: string[] = [];
    const check = (element: Element, colour: string, needed: number, what: string) => {
      const [r, g, b, a] = parse(colour);
      const background = behind(element);
      const contrast = ratio(over([r, g, b, a * opacity(element)], background), background);
      if (contrast < needed) found.push(`${contrast.toFixed(2)}:1 < ${needed}:1 ${colour} on ${element.tagName.toLowerCase()}.${element.getAttribute('class') ?? ''} "${what}"`);
    };
    const exempt = (element: Element) => element.closest(':disabled, [aria-hidden="true"]') !== null || element.checkVisibility() === false;
    for (const element of document.querySelectorAll('body *')) {
      if (exempt(element)) continue;
      const style = getComputedStyle(element);
      if (element instanceof SVGSVGElement) {
        check(element, style.color, 3, 'icon');
        continue;
      }
      const text = [...element.childNodes].filter((n) => n.nodeType === Node.TEXT_NODE).map((n) => n.textContent!.trim()).join('');
      if (text === '') continue;
      const size = parseFloat(style.fontSize);
      const large = size >= 24 || (size >= 18.66 && parseInt(style.fontWeight) >= 700);
      check(element, style.color, large ? 3 : 4.5, text.slice(0, 40));
    }
    return found;
  });
}

function rgb(hex: string): string {
  const value = parseInt(hex.slice(1), 16);
  return `rgb(${(value >> 16) & 255}, ${(value >> 8) & 255}, ${value & 255})`;
}

async function shot(app: VeldraApp, theme: string, name: string) {
  // Hover and transitions settle before the picture; the pointer rests outside the window.
  await app.page.mouse.move(1099, 699);
  await app.page.screenshot({ path: artifact(`screens/${theme}-${name}.png`), animations: 'disabled' });
  expect(await foreignColours(app.page)).toEqual([]);
  expect.soft(await lowContrast(app.page), `contrast in ${name}`).toEqual([]);
}

for (const theme of ['dark', 'light'] as const) {
  test(`${theme} theme: every colour comes from the theme; screenshots of the main views`, async ({ page, startApp, workDir }) => {
    await page.addInitScript((value) => window.localStorage.setItem('veldra-theme', value), theme);
    const app = await startApp();
    const values = THEMES[theme];
    await expect(app.page.locator('html')).toHaveAttribute('data-theme', theme);
    await expect(app.page.locator('body')).toHaveCSS('background-color', rgb(values['--bg']));
    await expect(app.page.getByRole('banner')).toHaveCSS('background-color', rgb(values['--toolbar-bg']));
    await expect(app.status).toHaveCSS('background-color', rgb(values['--toolbar-bg']));
    await shot(app, theme, 'welcome');

    await openFruit(app, workDir);
    await filterContains(app, 'fruit', 'pp');
    await expect(app.status.getByText('17 of 40 rows')).toHaveCSS('color', rgb(values['--accent']));
    await app.cell(1, 0).click();
    await app.cell(4, 2).click({ modifiers: ['Shift'] });
    await app.page.mouse.move(1099, 699);
    await expect(app.cell(4, 2)).toHaveCSS('background-color', rgb(values['--cell-selected']));
    await expect(app.cell(4, 2)).toHaveCSS('box-shadow', `${rgb(values['--accent'])} 0px 0px 0px 2px inset`);
    await expect(app.cell(2, 1)).toHaveCSS('background-color', rgb(values['--accent-muted']));
    // The pointer tints a plain cell only; the range and the cursor keep their looks under it.
    await app.cell(6, 0).hover();
    await expect(app.cell(6, 0)).toHaveCSS('background-color', rgb(values['--cell-hover']));
    await app.cell(2, 1).hover();
    await expect(app.cell(2, 1)).toHaveCSS('background-color', rgb(values['--accent-muted']));
    await app.cell(4, 2).hover();
    await expect(app.cell(4, 2)).toHaveCSS('background-color', rgb(values['--cell-selected']));
    await app.page.mouse.move(1099, 699);
    await expect(app.page.getByRole('columnheader', { name: 'fruit' })).toHaveCSS('background-color', rgb(values['--header-bg']));
    await shot(app, theme, 'loaded');

    await app.page.keyboard.press('Control+f');
    await app.page.getByRole('button', { name: 'Toggle Replace' }).click();
    await app.page.getByRole('textbox', { name: 'Search' }).fill('apple');
    await expect(app.page.getByTestId('match-label')).toHaveText('1 / 17');
    await expect(app.page.getByRole('search')).toHaveCSS('background-color', rgb(values['--toolbar-bg']));
    await expect(app.cell(0, 1)).toHaveCSS('background-color', rgb(values['--current-match-bg']));
    await expect(app.cell(0, 1)).toHaveCSS('box-shadow', `${rgb(values['--current-match-outline'])} 0px 0px 0px 2px inset`);
    await expect(app.cell(2, 1)).toHaveCSS('background-color', rgb(values['--match-bg']));
    await expect(app.status.getByText('1 / 17 matches')).toHaveCSS('color', rgb(values['--search-count']));
    await shot(app, theme, 'search');

    await app.page.getByRole('textbox', { name: 'Search' }).press('Escape');
    await app.page.getByRole('button', { name: 'Column statistics' }).click();
    const panel = app.page.getByRole('dialog', { name: 'Column Statistics' });
    await panel.getByRole('combobox', { name: 'Choose column' }).selectOption('qty');
    await expect(app.page.getByTestId('stats-kind')).toHaveText('numeric');
    await expect(app.page.getByTestId('stats-kind')).toHaveCSS('color', rgb(values['--accent']));
    await expect(panel).toHaveCSS('background-color', rgb(values['--toolbar-bg']));
    await shot(app, theme, 'statistics');
    await app.page.keyboard.press('Escape');

    await app.page.keyboard.press('?');
    const overlay = app.page.getByRole('dialog', { name: 'Keyboard shortcuts' });
    await expect(overlay.getByRole('heading', { name: 'File' })).toHaveCSS('color', rgb(values['--accent']));
    await shot(app, theme, 'shortcuts');
    await app.page.keyboard.press('Escape');

    await app.header('qty').hover();
    await app.header('qty').getByRole('button', { name: 'Filter column', exact: true }).click();
    await expect(app.page.getByRole('dialog', { name: 'Filter qty' })).toBeVisible();
    await shot(app, theme, 'filter');
    await app.page.keyboard.press('Escape');

    await app.page.getByRole('rowheader', { name: '3', exact: true }).hover();
    await app.page.getByRole('button', { name: 'Delete row 3' }).click();
    const toast = app.page.locator('.toast');
    await expect(toast).toContainText('Row 3 deleted');
    await expect(toast).toHaveCSS('opacity', '1');
    await shot(app, theme, 'toast');

    await app.editCell(0, 2, 'changed');
    await expect(app.cell(1, 2)).toBeFocused();
    await app.emit('close-requested', null);
    await expect(app.page.getByRole('alertdialog', { name: 'Unsaved changes' })).toBeVisible();
    await shot(app, theme, 'unsaved');
    // A hovered delete button: the danger colour on its own tint.
    const discard = app.page.getByRole('button', { name: "Don't Save" });
    await discard.hover();
    await expect(discard).toHaveCSS('background-color', rgb(values['--danger-muted']));
    expect.soft(await lowContrast(app.page), 'contrast of a hovered delete button').toEqual([]);
  });
}
