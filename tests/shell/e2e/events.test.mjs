import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { after, before, test } from 'node:test';
import { programs, startDesktop, waitFor } from './harness.mjs';

let desktop;
before(async () => (desktop = await startDesktop()));
after(() => desktop.stop());

// A round trip through the host: every event sent before it has arrived by its answer.
const settle = (app) => app.shell('set_zoom', { factor: 1 });

test('a path argument arrives verbatim as one open-file event about 800 ms after start', async () => {
  const app = await desktop.launch({ args: ['relative dir/Kø "x".csv', 'ignored.csv'] });
  try {
    const [event] = await app.waitForEvents('open-file');
    const arrival = (await app.script('return performance.timeOrigin')) + event.at;
    assert.ok(arrival - app.processStartTime() >= 790, `arrived ${arrival - app.processStartTime()} ms after start`);
    assert.equal(event.payload, 'relative dir/Kø "x".csv');
    await settle(app);
    assert.equal((await app.events('open-file')).length, 1);
  } finally {
    await app.quit();
  }
});

test('a path argument waits for a page that is late to listen and then arrives exactly once', async () => {
  const app = await desktop.launch({ args: ['/tmp/late.csv'], manualReady: true });
  try {
    // Well past the 800 ms: the host holds the event while the page has not said ready.
    await waitFor(async () => (await app.script('return performance.now()')) > 1500, { what: 'time to pass' });
    await settle(app);
    assert.deepEqual(await app.events('open-file'), []);

    await app.shell('ready');
    const [event] = await app.waitForEvents('open-file');
    assert.equal(event.payload, '/tmp/late.csv');

    // A reloaded page says ready again and gets nothing twice.
    await app.script('location.reload()');
    await waitFor(() => app.script('return Boolean(window.fixture) && window.fixture.events.length === 0'),
      { what: 'the reloaded page' });
    await app.shell('ready');
    await settle(app);
    assert.deepEqual(await app.events('open-file'), []);
  } finally {
    await app.quit();
  }
});

test('file URL arguments arrive as open-file paths in order, skipping ones that are not local files', async () => {
  const app = await desktop.launch({
    args: ['file:///tmp/first%20one.csv', 'https://example.com/x.csv', 'file://otherhost/y.csv',
      'file://localhost/tmp/K%C3%B8benhavn.csv', 'file:///tmp/%FF.csv'],
  });
  try {
    await app.waitForEvents('open-file', 2);
    await waitFor(async () => (await app.script('return performance.now()')) > 1500, { what: 'time to pass' });
    await settle(app);
    const paths = (await app.events('open-file')).map((event) => event.payload);
    assert.deepEqual(paths, ['/tmp/first one.csv', '/tmp/København.csv']);
  } finally {
    await app.quit();
  }
});

test('without arguments no open-file is sent', async () => {
  const app = await desktop.launch();
  try {
    await waitFor(async () => (await app.script('return performance.now()')) > 1500, { what: 'time to pass' });
    await settle(app);
    assert.deepEqual(await app.events('open-file'), []);
  } finally {
    await app.quit();
  }
});

test('the window getting the focus back from another window tells the page', async () => {
  const app = await desktop.launch();
  const other = spawn(programs.helper, ['drag-source', '1300', '100', '/tmp/x.csv'], { env: desktop.env, stdio: 'ignore' });
  try {
    const otherWindow = await waitFor(() => desktop.exec('xdotool', ['search', '--onlyvisible', '--name', '^Veldra drag source$'])
      .then((r) => r.stdout.trim(), () => ''), { what: 'the other window' });
    await desktop.exec('xdotool', ['windowfocus', '--sync', app.window]);
    await desktop.exec('xdotool', ['windowfocus', '--sync', otherWindow]);
    await settle(app);
    const before = (await app.events('window-focused')).length;
    await desktop.exec('xdotool', ['windowfocus', '--sync', app.window]);
    await app.waitForEvents('window-focused', before + 1);
  } finally {
    other.kill();
    await app.quit();
  }
});
