// Starts what the end-to-end tests need: a private Xvfb screen, WebKitWebDriver, and the program
// itself through a driver session. Every wait polls a condition with a deadline, so a crashed or
// hung program fails the test instead of stalling it.
import { execFile, spawn } from 'node:child_process';
import { createWriteStream, mkdirSync, mkdtempSync, readFileSync } from 'node:fs';
import { createServer } from 'node:net';
import { tmpdir } from 'node:os';
import { dirname, join, resolve } from 'node:path';
import { fileURLToPath } from 'node:url';
import { promisify } from 'node:util';
import { after, before } from 'node:test';
import { Builder } from 'selenium-webdriver';

const here = dirname(fileURLToPath(import.meta.url));
export const buildDir = resolve(process.env.VELDRA_BUILD_DIR ?? join(here, '../../../build'));
export const programs = {
  veldra: join(buildDir, 'veldra'),
  fixture: join(buildDir, 'veldra-fixture'),
  helper: join(buildDir, 'veldra-test-helper'),
};
export const artifactsDir = join(here, '../artifacts');

const run = promisify(execFile);

export async function waitFor(condition, { timeout = 10000, what = 'a condition' } = {}) {
  const deadline = Date.now() + timeout;
  for (;;) {
    const value = await condition();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`timed out after ${timeout} ms waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

function freePort() {
  return new Promise((done, fail) => {
    const server = createServer();
    server.once('error', fail);
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => done(port));
    });
  });
}

async function startXvfb() {
  // Xvfb chooses a free display itself and writes its number to descriptor 3 once it is ready.
  const xvfb = spawn('Xvfb', ['-displayfd', '3', '-screen', '0', '1920x1080x24', '-nolisten', 'tcp'], {
    stdio: ['ignore', 'ignore', 'ignore', 'pipe'],
  });
  let text = '';
  const display = await new Promise((done, fail) => {
    xvfb.once('exit', (code) => fail(new Error(`Xvfb ended with ${code}`)));
    xvfb.stdio[3].on('data', (chunk) => {
      text += chunk;
      if (text.includes('\n')) done(`:${text.trim()}`);
    });
  });
  return { xvfb, display };
}

// One screen, one driver and private XDG folders for a test file; `launch` starts the program.
export async function startDesktop() {
  const { xvfb, display } = await startXvfb();
  const home = mkdtempSync(join(tmpdir(), 'veldra-shell-'));
  const env = {
    ...process.env,
    DISPLAY: display,
    GSETTINGS_BACKEND: 'memory',
    WEBKIT_DISABLE_DMABUF_RENDERER: '1',
    VELDRA_AUTOMATION: '1',
    XDG_DATA_HOME: join(home, 'data'),
    XDG_CACHE_HOME: join(home, 'cache'),
    XDG_CONFIG_HOME: join(home, 'config'),
  };
  const port = await freePort();
  mkdirSync(artifactsDir, { recursive: true });
  const log = createWriteStream(join(artifactsDir, `driver-${port}.log`));
  const driverProcess = spawn('WebKitWebDriver', [`--port=${port}`], { env, stdio: ['ignore', 'pipe', 'pipe'] });
  driverProcess.stdout.pipe(log);
  driverProcess.stderr.pipe(log);
  const server = `http://127.0.0.1:${port}`;
  await waitFor(() => fetch(`${server}/status`).then((r) => r.ok, () => false), { what: 'WebKitWebDriver' });

  const desktop = {
    display,
    env,
    home,
    // Runs a command on this screen.
    exec: (file, args) => run(file, args, { env }),
    // `manualReady`: the test page does not say ready by itself; the test does, when it wants.
    async launch({ program = 'fixture', args = [], manualReady = false } = {}) {
      if (manualReady) {
        const setup = await desktop.launch();
        await setup.script('localStorage.setItem("fixture.manualReady", "1")');
        await setup.quit();
      }
      const started = Date.now();
      const driver = await new Builder()
        .usingServer(server)
        .withCapabilities({ browserName: 'veldra', 'webkitgtk:browserOptions': { binary: programs[program], args } })
        .build();
      const app = new App(desktop, driver, started);
      await app.findWindow();
      if (program === 'fixture') {
        await waitFor(() => driver.executeScript('return Boolean(window.fixture)'), { what: 'the test page' });
        if (manualReady) await app.script('localStorage.removeItem("fixture.manualReady")');
      }
      return app;
    },
    // Starts the program itself and a driver attached to it, so sessions can come and go (a
    // crashed page ends a session) while the program runs on. `connect` opens a new session.
    async startAttached({ program = 'fixture', args = [] } = {}) {
      const [inspectorPort, attachedPort] = [await freePort(), await freePort()];
      const child = spawn(programs[program], args, {
        env: { ...env, WEBKIT_INSPECTOR_SERVER: `127.0.0.1:${inspectorPort}` },
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      child.stdout.pipe(log, { end: false });
      child.stderr.pipe(log, { end: false });
      const attached = spawn('WebKitWebDriver', [`--port=${attachedPort}`, `--target=127.0.0.1:${inspectorPort}`],
        { env, stdio: 'ignore' });
      const url = `http://127.0.0.1:${attachedPort}`;
      await waitFor(() => fetch(`${url}/status`).then((r) => r.ok, () => false), { what: 'the attached driver' });
      return {
        child,
        connect: async () => {
          const driver = await waitFor(
            () => new Builder().usingServer(url).withCapabilities({ browserName: 'veldra' }).build().catch(() => null),
            { what: 'a session on the running program' });
          const app = new App(desktop, driver, Date.now());
          app.pid = child.pid;
          await waitFor(() => driver.executeScript('return Boolean(window.fixture)'), { what: 'the test page' });
          return app;
        },
        stop: () => {
          attached.kill();
          child.kill('SIGKILL');
        },
      };
    },
    async stop() {
      driverProcess.kill();
      xvfb.kill();
    },
  };
  return desktop;
}

export class App {
  constructor(desktop, driver, started) {
    this.desktop = desktop;
    this.driver = driver;
    this.started = started;
  }

  async findWindow() {
    const out = await waitFor(
      () => this.desktop.exec('xdotool', ['search', '--onlyvisible', '--name', '^Veldra$']).then((r) => r.stdout, () => ''),
      { what: 'the Veldra window' },
    );
    this.window = out.trim().split('\n').pop();
    this.pid = Number((await this.desktop.exec('xdotool', ['getwindowpid', this.window])).stdout.trim());
  }

  script(source, ...args) {
    return this.driver.executeScript(source, ...args);
  }

  invoke(cmd, args = {}) {
    return this.script('return window.fixture.invoke(arguments[0], arguments[1])', cmd, args);
  }

  shell(op, fields = {}) {
    return this.script('return window.fixture.shell(arguments[0], arguments[1])', op, fields);
  }

  events(name) {
    return this.script('return window.fixture.events.filter((e) => !arguments[0] || e.name === arguments[0])', name ?? null);
  }

  async waitForEvents(name, count = 1, timeout = 10000) {
    return waitFor(async () => {
      const events = await this.events(name);
      return events.length >= count && events;
    }, { what: `${count} ${name} event(s)`, timeout });
  }

  // When the program's process started, in ms since the epoch: its age from /proc (10 ms steps)
  // taken from now.
  processStartTime() {
    const now = Date.now();
    const uptime = Number(readFileSync('/proc/uptime', 'utf8').split(' ')[0]);
    const stat = readFileSync(`/proc/${this.pid}/stat`, 'utf8');
    const startedAfterBoot = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[19]) / 100;
    return now - (uptime - startedAfterBoot) * 1000;
  }

  running() {
    try {
      process.kill(this.pid, 0);
      return true;
    } catch {
      return false;
    }
  }

  waitForExit(timeout = 10000) {
    return waitFor(() => !this.running(), { what: `the program (pid ${this.pid}) to end`, timeout });
  }

  // Ends the session; the program must close its window and end. One that hangs is killed, so
  // it cannot disturb the next test, and fails this one.
  async quit() {
    await this.driver.quit().catch(() => {});
    try {
      await this.waitForExit();
    } catch (error) {
      process.kill(this.pid, 'SIGKILL');
      throw error;
    }
  }
}

// One desktop, and one running test page, shared by the tests of a file: `shared.desktop` and
// `shared.app` once the file's tests run. `setUp(shared)` adds what the file needs besides;
// `shared.cleanUp` undoes it.
export function sharedDesktopAndApp(setUp = async () => {}) {
  const shared = {};
  before(async () => {
    shared.desktop = await startDesktop();
    shared.app = await shared.desktop.launch();
    await setUp(shared);
  });
  after(async () => {
    shared.cleanUp?.();
    await shared.app?.quit();
    await shared.desktop?.stop();
  });
  return shared;
}
