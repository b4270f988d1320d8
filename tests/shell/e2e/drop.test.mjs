import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { test } from 'node:test';
import { programs, sharedDesktopAndApp, waitFor } from './harness.mjs';

let paths;
const shared = sharedDesktopAndApp(async (file) => {
  const { desktop } = file;
  paths = [join(desktop.home, 'first.csv'), join(desktop.home, 'second file ø.csv')];
  for (const path of paths) writeFileSync(path, 'a\n1\n');
  // A window beside Veldra's (which sits at 0,0, 1100 x 700) to drag the two files from.
  const source = spawn(programs.helper, ['drag-source', '1300', '100', ...paths], { env: desktop.env, stdio: 'ignore' });
  file.cleanUp = () => source.kill();
  await waitFor(() => desktop.exec('xdotool', ['search', '--onlyvisible', '--name', '^Veldra drag source$'])
    .then(() => true, () => false), { what: 'the drag source window' });
});

const mouse = (...steps) => shared.desktop.exec('xdotool', steps);
const names = async () => (await shared.app.events()).filter((e) => e.name.startsWith('drag-')).map((e) => e.name);

// Presses on the source and moves onto the window until the page hears the drag enter.
async function dragOntoWindow() {
  await shared.app.script('window.fixture.events.length = 0');
  await mouse('mousemove', '1400', '200', 'mousedown', '1', 'mousemove', '1380', '210', 'mousemove', '1200', '250');
  await waitFor(async () => {
    await mouse('mousemove_relative', '--', '-40', '5');
    return (await names()).includes('drag-enter');
  }, { what: 'drag-enter' });
}

test('files dragged onto the window are reported on enter, over and drop with their paths', async () => {
  await dragOntoWindow();
  await waitFor(async () => {
    await mouse('mousemove', '500', '300');
    return (await names()).includes('drag-over');
  }, { what: 'drag-over' });
  await mouse('mousemove', '520', '310', 'mouseup', '1');
  const [drop] = await shared.app.waitForEvents('drag-drop');
  assert.deepEqual(drop.payload, { paths, x: 520, y: 310 });
  const [enter] = await shared.app.events('drag-enter');
  assert.deepEqual(enter.payload.paths, paths);
  // A drop is not also a leave, and the page stays where it was.
  await shared.app.shell('set_zoom', { factor: 1 });
  assert.deepEqual((await names()).filter((name) => name !== 'drag-over'), ['drag-enter', 'drag-drop']);
  assert.equal(await shared.app.script('return location.href'), 'veldra://app/index.html');
});

test('files dragged over the window and away again are reported as a leave', async () => {
  await dragOntoWindow();
  await mouse('mousemove', '1250', '200', 'mousemove', '1400', '200');
  await shared.app.waitForEvents('drag-leave');
  await mouse('mouseup', '1');
  await shared.app.shell('set_zoom', { factor: 1 });
  assert.deepEqual(await shared.app.events('drag-drop'), []);
});
