import { test as base, expect, type Page } from '@playwright/test';
import { spawn, type ChildProcessWithoutNullStreams } from 'node:child_process';
import { appendFileSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { dirname, extname, join, resolve } from 'node:path';
import { createInterface } from 'node:readline';
import { fileURLToPath } from 'node:url';

import { FILE_AT_START } from '../src/lib/platform';

const HERE = fileURLToPath(new URL('.', import.meta.url));
export const BRIDGE_PATH = resolve(HERE, '../../build/veldra-bridge');
const DIST = resolve(HERE, '../dist-e2e');
const ORIGIN = 'http://veldra.test';

// The desktop window serves the page under this policy; the tests serve it the same way.
const CSP =
  "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self' data:; connect-src 'none'; " +
  "frame-src 'none'; object-src 'none'; base-uri 'none'";

const TYPES: Record<string, string> = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.svg': 'image/svg+xml',
};

function pageUrl(fileAtStart: boolean): string {
  return `${ORIGIN}/index.html${fileAtStart ? FILE_AT_START : ''}`;
}

/** A scripted answer of a native dialog: a chosen path, null for cancel, a message-box choice. */
export type DialogAnswer = string | null | boolean;

export interface Call {
  cmd: string;
  args: Record<string, unknown>;
}

/** Where the core reads its scripted dialog answers, logs the dialogs and keeps the clipboard. */
interface BridgeFiles {
  dialogs: string;
  dialogLog: string;
  clipboard: string;
}

/** The core behind the page: a real veldra-bridge process taking concurrent calls. */
class Bridge {
  readonly calls: Call[] = [];
  private readonly process: ChildProcessWithoutNullStreams;
  private readonly waiting = new Map<number, (reply: string) => void>();
  private nextId = 1;
  // The page outlives its test's core by a moment: what it asks after the test has no answer.
  private stopped = false;
  /** Where the core's events go: the page, once it is loaded. */
  onEvent: (name: string, payload: unknown) => void = () => {};

  constructor(files: BridgeFiles, paceMs?: number) {
    const pace = paceMs === undefined ? [] : ['--pace', String(paceMs)];
    this.process = spawn(BRIDGE_PATH, [
      '--concurrent',
      '--dialogs', files.dialogs,
      '--dialog-log', files.dialogLog,
      '--clipboard', files.clipboard,
      ...pace,
    ]);
    this.process.stderr.on('data', (chunk) => process.stderr.write(chunk));
    this.process.stdin.on('error', (error) => {
      if (!this.stopped) throw error;
    });
    createInterface({ input: this.process.stdout }).on('line', (line) => {
      const message = JSON.parse(line) as { id: number } | { event: string; payload: unknown };
      if ('event' in message) return this.onEvent(message.event, message.payload);
      // The id leads each reply line; the rest goes to the page as the host would send it.
      const { id, ...reply } = message;
      this.waiting.get(id)?.(JSON.stringify(reply));
      this.waiting.delete(id);
    });
  }

  call(cmd: string, json: string): Promise<string> {
    const args = JSON.parse(json) as Record<string, unknown>;
    this.calls.push({ cmd, args });
    const id = this.nextId++;
    if (this.stopped) return new Promise(() => {});
    return new Promise((resolve) => {
      this.waiting.set(id, resolve);
      this.process.stdin.write(`${JSON.stringify({ id, cmd, args })}\n`);
    });
  }

  stop(): void {
    this.stopped = true;
    this.process.kill();
  }
}

export interface StartOptions {
  dialogs?: DialogAnswer[];
  /** The platform name the page sees, for the Cmd-keyboard rule. */
  platform?: string;
  /**
   * Makes every long command long on purpose: it shows progress from its first checkpoint and
   * pauses this long at each, so a test can watch it and stop it on any machine.
   */
  paceMs?: number;
  /** Loads the page as the window does when the command line named a file to open. */
  fileAtStart?: boolean;
  /** False: the test loads the page itself (`load`), e.g. after routes of its own. */
  loaded?: boolean;
}

/** The page in Chromium with its host: a real core, and shell services kept in memory. */
export class VeldraApp {
  /** Every zoom factor the page applied, in order. */
  readonly zoomCalls: number[] = [];
  /** Every background colour the page asked the window to remember, in order. */
  readonly backgrounds: string[] = [];
  destroyed = 0;
  private readyCount = 0;

  constructor(
    readonly page: Page,
    private readonly bridge: Bridge,
    private readonly files: BridgeFiles,
  ) {}

  /** The system clipboard's text, as the core's clipboard commands read and write it. */
  get clipboard(): string {
    return existsSync(this.files.clipboard) ? readFileSync(this.files.clipboard, 'utf8') : '';
  }
  set clipboard(text: string) {
    writeFileSync(this.files.clipboard, text);
  }

  get calls(): Call[] {
    return this.bridge.calls;
  }

  async install(): Promise<void> {
    const { page } = this;
    this.bridge.onEvent = (name, payload) => void this.emit(name, payload).catch(() => {});
    await page.exposeFunction('__veldraInvoke', (cmd: string, json: string) => this.bridge.call(cmd, json));
    await page.exposeFunction('__veldraShell', (op: string, json: string) => this.shell(op, json));
    await page.addInitScript(() => {
      const violations: string[] = [];
      (window as unknown as { __cspViolations: string[] }).__cspViolations = violations;
      document.addEventListener('securitypolicyviolation', (e) => violations.push(`${e.violatedDirective} ${e.blockedURI}`));
    });
    await page.route(`${ORIGIN}/**`, (route) => {
      const path = new URL(route.request().url()).pathname;
      const file = join(DIST, path === '/' ? 'index.html' : path);
      if (!file.startsWith(DIST)) return route.fulfill({ status: 404 });
      try {
        const body = readFileSync(file);
        return route.fulfill({
          status: 200,
          body,
          headers: { 'content-type': TYPES[extname(file)] ?? 'application/octet-stream', 'content-security-policy': CSP },
        });
      } catch {
        return route.fulfill({ status: 404 });
      }
    });
  }

  private async shell(op: string, json: string): Promise<string> {
    const fields = JSON.parse(json) as { factor?: number; color?: string };
    switch (op) {
      case 'ready':
        this.readyCount += 1;
        break;
      case 'set_zoom':
        this.zoomCalls.push(fields.factor!);
        break;
      case 'remember_background':
        this.backgrounds.push(fields.color!);
        break;
      case 'destroy':
        this.destroyed += 1;
        break;
      default:
        return JSON.stringify({ err: `unknown op ${op}` });
    }
    return JSON.stringify({ ok: null });
  }

  /** Loads the page and waits until it has said that it listens. */
  async load(fileAtStart = false): Promise<void> {
    const before = this.readyCount;
    await this.page.goto(pageUrl(fileAtStart));
    await expect.poll(() => this.readyCount).toBeGreaterThan(before);
  }

  /** Starts loading the page; answers once its markup arrives, before its scripts. */
  async goto(fileAtStart = false): Promise<void> {
    await this.page.goto(pageUrl(fileAtStart), { waitUntil: 'commit' });
  }

  async reload(): Promise<void> {
    const before = this.readyCount;
    await this.page.reload();
    await expect.poll(() => this.readyCount).toBeGreaterThan(before);
  }

  /** Delivers a host event as the desktop shell would. */
  async emit(name: string, payload: unknown): Promise<void> {
    await this.page.evaluate(([n, p]) => window.__veldraEvent!(n, p), [name, JSON.stringify(payload)] as const);
  }

  /** Calls the core directly, as the page would. */
  async core<T>(cmd: string, args: Record<string, unknown> = {}): Promise<T> {
    const reply = JSON.parse(await this.bridge.call(cmd, JSON.stringify(args))) as { ok?: T; err?: string };
    if (reply.err !== undefined) throw new Error(reply.err);
    return reply.ok as T;
  }

  /** Types a new text into a cell and commits it with Enter: a real edit. */
  async editCell(row: number, col: number, text: string): Promise<void> {
    await this.cell(row, col).dblclick();
    await this.page.keyboard.press('ControlOrMeta+A');
    await this.page.keyboard.type(text);
    await this.page.keyboard.press('Enter');
  }

  /** The dialogs the core has shown so far. */
  dialogs(): { kind: string; [field: string]: unknown }[] {
    const text = readFileSync(this.files.dialogLog, 'utf8');
    return text.split('\n').filter(Boolean).map((line) => JSON.parse(line));
  }

  callsOf(cmd: string): Call[] {
    return this.calls.filter((call) => call.cmd === cmd);
  }

  async cspViolations(): Promise<string[]> {
    return this.page.evaluate(() => (window as unknown as { __cspViolations: string[] }).__cspViolations);
  }

  // Locators the tests share.
  get scroller() {
    return this.page.getByTestId('grid-scroller');
  }
  get status() {
    return this.page.getByTestId('status-bar');
  }
  get fileName() {
    return this.page.getByTestId('file-name');
  }
  rowNumbers() {
    return this.page.getByRole('rowheader');
  }
  cell(row: number, col: number) {
    return this.page.locator(`[data-cell="${row}-${col}"]`);
  }
  header(name: string) {
    return this.page.getByRole('columnheader', { name, exact: true });
  }
  get editor() {
    return this.page.getByRole('textbox', { name: 'Cell value' });
  }
}

interface Fixtures {
  /** Starts the core with the given dialog answers and loads the page. */
  startApp(options?: StartOptions): Promise<VeldraApp>;
  /** A folder of this test's own files. */
  workDir: string;
}

export const test = base.extend<Fixtures>({
  workDir: async ({}, use) => {
    const dir = mkdtempSync(join(tmpdir(), 'veldra-test-'));
    await use(dir);
    rmSync(dir, { recursive: true, force: true });
  },
  startApp: async ({ page, workDir }, use) => {
    let app: VeldraApp | undefined;
    let bridge: Bridge | undefined;
    await use(async ({ dialogs = [], platform, paceMs, fileAtStart, loaded = true } = {}) => {
      const files = {
        dialogs: join(workDir, 'dialogs.json'),
        dialogLog: join(workDir, 'dialog-log.jsonl'),
        clipboard: join(workDir, 'clipboard.txt'),
      };
      writeFileSync(files.dialogs, JSON.stringify(dialogs));
      writeFileSync(files.dialogLog, '');
      bridge = new Bridge(files, paceMs);
      app = new VeldraApp(page, bridge, files);
      if (platform !== undefined) {
        await page.addInitScript((name) => Object.defineProperty(navigator, 'platform', { get: () => name }), platform);
      }
      await app.install();
      if (loaded) await app.load(fileAtStart);
      return app;
    });
    // The page must never have been blocked by the content security policy.
    if (app) expect(await app.cspViolations().catch(() => [])).toEqual([]);
    bridge?.stop();
  },
});

export { expect };

/** A big table written by the global set-up. */
export function bigTable(name: 'million.csv' | 'ten-million.csv'): string {
  return join(process.env.VELDRA_E2E_DATA!, name);
}

/** Where screenshots and measurements go (git-ignored), whatever the working directory. */
export function artifact(name: string): string {
  return resolve(HERE, '../test-artifacts', name);
}

/** Appends a measured figure to test-artifacts/measurements.jsonl and prints it. */
export function report(name: string, figures: Record<string, number>): void {
  const file = artifact('measurements.jsonl');
  mkdirSync(dirname(file), { recursive: true });
  appendFileSync(file, `${JSON.stringify({ name, ...figures })}\n`);
  console.log(`${name}: ${JSON.stringify(figures)}`);
}

export function writeCsv(dir: string, name: string, text: string): string {
  const path = join(dir, name);
  writeFileSync(path, text);
  return path;
}
