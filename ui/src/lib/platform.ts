// The page's only door to its host. The desktop window offers WebKit message handlers; the
// browser tests expose two functions with the same answers. Nothing else in the page knows
// which host it runs in.

type Reply = { ok: unknown } | { err: string };

interface Host {
  core(cmd: string, json: string): Promise<string>;
  shell(op: string, fields: Record<string, unknown>): Promise<string>;
}

interface WebKitHandler {
  postMessage(message: unknown): Promise<string>;
}

declare global {
  interface Window {
    webkit?: { messageHandlers: { core: WebKitHandler; shell: WebKitHandler } };
    __veldraInvoke?: (cmd: string, json: string) => Promise<string>;
    __veldraShell?: (op: string, json: string) => Promise<string>;
    __veldraEvent?: (name: string, payloadJson: string) => void;
  }
}

function detectHost(): Host {
  const handlers = window.webkit?.messageHandlers;
  if (handlers) {
    return {
      core: (cmd, json) => handlers.core.postMessage({ cmd, json }),
      shell: (op, fields) => handlers.shell.postMessage({ op, ...fields }),
    };
  }
  return {
    core: (cmd, json) => window.__veldraInvoke!(cmd, json),
    shell: (op, fields) => window.__veldraShell!(op, JSON.stringify(fields)),
  };
}

let host: Host | null = null;

function currentHost(): Host {
  host ??= detectHost();
  return host;
}

function unwrap<T>(text: string): T {
  const reply = JSON.parse(text) as Reply;
  if ('err' in reply) throw new Error(reply.err);
  return reply.ok as T;
}

type AnswerListener = (cmd: string) => void;
const answerListeners = new Set<AnswerListener>();

/** Hears the name of every core command that has answered, with a result or a failure. */
export function onAnswer(listener: AnswerListener): Unlisten {
  answerListeners.add(listener);
  return () => answerListeners.delete(listener);
}

/** Calls a core command; resolves with its result or rejects with its message text. */
export async function invoke(cmd: string, args: object = {}): Promise<unknown> {
  try {
    return unwrap(await currentHost().core(cmd, JSON.stringify(args)));
  } finally {
    for (const listener of answerListeners) listener(cmd);
  }
}

async function shell<T>(op: string, fields: Record<string, unknown> = {}): Promise<T> {
  return unwrap<T>(await currentHost().shell(op, fields));
}

export type Unlisten = () => void;
type Handler = (payload: unknown) => void;

const listeners = new Map<string, Set<Handler>>();

function dispatch(name: string, payloadJson: string): void {
  const handlers = listeners.get(name);
  if (!handlers) return;
  const payload: unknown = JSON.parse(payloadJson);
  for (const handler of [...handlers]) handler(payload);
}

/** Subscribes to a host event. Asynchronous like the desktop's own registration. */
export async function listen(name: string, handler: Handler): Promise<Unlisten> {
  window.__veldraEvent ??= dispatch;
  let set = listeners.get(name);
  if (!set) listeners.set(name, (set = new Set()));
  set.add(handler);
  return () => set.delete(handler);
}

export type DragKind = 'enter' | 'over' | 'leave' | 'drop';

/** File drags over the window; a drop carries the dropped paths. */
export async function onDragDrop(handler: (kind: DragKind, paths: string[]) => void): Promise<Unlisten> {
  const kinds: DragKind[] = ['enter', 'over', 'leave', 'drop'];
  const handles = await Promise.all(
    kinds.map((kind) =>
      listen(`drag-${kind}`, (payload) => {
        const paths = (payload as { paths?: unknown } | null)?.paths;
        handler(kind, Array.isArray(paths) ? paths.filter((p): p is string => typeof p === 'string') : []);
      }),
    ),
  );
  return () => handles.forEach((unlisten) => unlisten());
}

/** The window stays open after a close request until the page calls `destroyWindow`. */
export function onCloseRequested(handler: () => void): Promise<Unlisten> {
  return listen('close-requested', () => handler());
}

/** The page the host loads carries this mark when it will send a file to open (`open-file`) as soon
 *  as the page listens. */
export const FILE_AT_START = '#open-file';

/** Whether a file is on its way at start-up, so the welcome panel need not be shown first. */
export function fileArrivesAtStart(): boolean {
  return window.location.hash === FILE_AT_START;
}

/** Tells the host that the listeners are in place, so it may deliver held-back events. */
export function signalReady(): Promise<void> {
  return shell('ready');
}

export function destroyWindow(): Promise<void> {
  return shell('destroy');
}

export function setZoom(factor: number): Promise<void> {
  return shell('set_zoom', { factor });
}

/** The window paints itself in this colour at the next start, before the page has drawn. */
export function rememberBackground(color: string): Promise<void> {
  return shell('remember_background', { color });
}

