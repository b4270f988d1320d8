import { readdirSync, readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';

const COMPONENTS = new URL('.', import.meta.url);
// Hex colours and colour functions; a theme switch cannot reach them.
const RAW_COLOUR = /#[0-9a-f]{3,8}\b|\b(?:rgba?|hsla?)\(/gi;

describe('component styles', () => {
  const files = readdirSync(COMPONENTS).filter((name) => name.endsWith('.svelte'));
  it.each(files)('%s takes every colour from a theme variable', (name) => {
    const source = readFileSync(new URL(name, COMPONENTS), 'utf8');
    const styles = [...source.matchAll(/<style>([\s\S]*?)<\/style>/g)].map((m) => m[1]).join('\n');
    expect(styles.match(RAW_COLOUR) ?? []).toEqual([]);
  });
});
