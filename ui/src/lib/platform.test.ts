import { afterEach, describe, expect, it, vi } from 'vitest';

type Platform = typeof import('./platform');

/** A fresh platform module in a window with the given host functions. */
async function platformIn(win: Record<string, unknown>): Promise<{ platform: Platform; win: Window }> {
  vi.resetModules();
  vi.stubGlobal('window', win);
  return { platform: await import('./platform'), win: win as unknown as Window };
}

afterEach(() => vi.unstubAllGlobals());

describe('commands', () => {
  it('sends JSON text to the desktop handler and unwraps the answer', async () => {
    const posted: unknown[] = [];
    const core = {
      postMessage: async (message: { cmd: string }) => {
        posted.push(message);
        return message.cmd === 'fetch_rows' ? '{"ok":{"start":0,"rows":[],"indices":[]}}' : '{"err":"No file loaded"}';
      },
    };
    const { platform } = await platformIn({ webkit: { messageHandlers: { core, shell: core } } });
    await expect(platform.invoke('fetch_rows', { start: 0, count: 100 })).resolves.toEqual({ start: 0, rows: [], indices: [] });
    await expect(platform.invoke('save_csv', { path: '/a "b".csv' })).rejects.toThrow('No file loaded');
    expect(posted).toEqual([
      { cmd: 'fetch_rows', json: '{"start":0,"count":100}' },
      { cmd: 'save_csv', json: '{"path":"/a \\"b\\".csv"}' },
    ]);
  });

  it('uses the test host’s functions when there is no desktop handler', async () => {
    const shellCalls: [string, string][] = [];
    const { platform } = await platformIn({
      __veldraInvoke: async () => '{"ok":null}',
      __veldraShell: async (op: string, json: string) => {
        shellCalls.push([op, json]);
        return op === 'destroy' ? '{"err":"already closing"}' : '{"ok":null}';
      },
    });
    await expect(platform.invoke('new_file')).resolves.toBeNull();
    await platform.setZoom(1.2);
    await platform.rememberBackground('#102030');
    await expect(platform.destroyWindow()).rejects.toThrow('already closing');
    expect(shellCalls).toEqual([
      ['set_zoom', '{"factor":1.2}'],
      ['remember_background', '{"color":"#102030"}'],
      ['destroy', '{}'],
    ]);
  });
});

describe('events', () => {
  it('delivers parsed payloads to listeners until they unlisten', async () => {
    const { platform, win } = await platformIn({});
    const seen: unknown[] = [];
    const unlisten = await platform.listen('open-file', (path) => seen.push(path));
    win.__veldraEvent!('open-file', '"/data/a \\"quoted\\".csv"');
    win.__veldraEvent!('close-requested', 'null');
    unlisten();
    win.__veldraEvent!('open-file', '"/later.csv"');
    expect(seen).toEqual(['/data/a "quoted".csv']);
  });

  it('turns the four drag events into kinds with their text paths', async () => {
    const { platform, win } = await platformIn({});
    const seen: [string, string[]][] = [];
    await platform.onDragDrop((kind, paths) => seen.push([kind, paths]));
    win.__veldraEvent!('drag-enter', '{"paths":["/a.csv"],"x":1,"y":2}');
    win.__veldraEvent!('drag-over', '{"paths":["/a.csv"],"x":3,"y":4}');
    win.__veldraEvent!('drag-leave', 'null');
    win.__veldraEvent!('drag-drop', '{"paths":["/a.txt",7,"/b.csv"],"x":5,"y":6}');
    expect(seen).toEqual([
      ['enter', ['/a.csv']],
      ['over', ['/a.csv']],
      ['leave', []],
      ['drop', ['/a.txt', '/b.csv']],
    ]);
  });
});
