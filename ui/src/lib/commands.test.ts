import { readFileSync } from 'node:fs';
import { describe, expect, it } from 'vitest';
import { COMMANDS, coreOf, type Invoke } from './commands';

function recordingCore() {
  const calls: [string, unknown][] = [];
  const invoke: Invoke = async (name, args) => {
    calls.push([name, args]);
    return name;
  };
  return { core: coreOf(invoke), calls };
}

describe('coreOf', () => {
  it.each([
    ['a command without arguments sends an empty record', () => recordingCore(), 'undo', undefined, ['undo', {}]],
    ['arguments go out unchanged', () => recordingCore(), 'fetchRows', { start: 100, count: 100 }, ['fetch_rows', { start: 100, count: 100 }]],
    ['camel-case keys stay as the core names them', () => recordingCore(), 'saveCsvDialog', { defaultName: 'a.csv' }, ['save_csv_dialog', { defaultName: 'a.csv' }]],
  ] as const)('%s', async (_, make, key, args, sent) => {
    const { core, calls } = make();
    const method = core[key] as (args?: object) => Promise<unknown>;
    await expect(method(args)).resolves.toBe(sent[0]);
    expect(calls).toEqual([sent]);
  });

  it('passes a failure on as the rejection', async () => {
    const core = coreOf(() => Promise.reject(new Error('No file loaded')));
    await expect(core.getFilterState()).rejects.toThrow('No file loaded');
  });
});

describe('the command table', () => {
  const coreSources = ['commands.cpp', 'bridge.cpp', 'bridge.hpp'].map((file) =>
    readFileSync(new URL(`../../../src/core/${file}`, import.meta.url), 'utf8'),
  );
  const coreTable = [...coreSources[0].matchAll(/\{"([a-z_]+)", (?:CommandThread|Task)\b/g)].map((m) => m[1]);
  const pageNames = Object.values(COMMANDS).map((c) => c.name);

  it('names every command of the core once', () => {
    expect(coreTable.length).toBeGreaterThanOrEqual(30);
    expect(new Set(pageNames).size).toBe(pageNames.length);
    expect(coreTable.filter((name) => !pageNames.includes(name))).toEqual([]);
  });

  it('names only commands the core answers', () => {
    expect(pageNames.filter((name) => !coreSources.some((text) => text.includes(`"${name}"`)))).toEqual([]);
  });
});
