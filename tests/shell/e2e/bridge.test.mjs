import assert from 'node:assert/strict';
import { test } from 'node:test';
import { existsSync, mkdirSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { sharedDesktopAndApp } from './harness.mjs';

const shared = sharedDesktopAndApp();

const awkward = [
  'NUL \u0000 inside',
  'quotes " and \' and \\ backslash \\"',
  'line\nbreaks\r\nand\ttabs',
  'separators \u2028 and \u2029',
  'non-ASCII: Kraków, São Paulo, 数据, 😀',
  '</script><script>alert(1)</script>',
  '',
];

// A CSV field in quotes, as the core's writer and reader agree on.
const csvField = (text) => `"${text.replaceAll('"', '""')}"`;

test('awkward text in paths and cells survives a round trip through the core', async () => {
  const folder = join(shared.desktop.home, 'Kø "quoted"\n数据 \u2028 dir');
  mkdirSync(folder, { recursive: true });
  const path = join(folder, 'cells 😀.csv');
  writeFileSync(path, ['name,other', ...awkward.map((text) => `${csvField(text)},x`)].join('\n') + '\n');

  const opened = await shared.app.invoke('open_file_path', { path });
  assert.equal(opened.ok?.path, path);
  assert.equal(opened.ok.total_rows, awkward.length);
  const chunk = await shared.app.invoke('fetch_rows', { start: 0, count: awkward.length });
  assert.deepEqual(chunk.ok.rows.map((row) => row[0]), awkward);
});

test('a lone surrogate in text from the page arrives in the core as U+FFFD', async () => {
  assert.ok((await shared.app.invoke('new_file')).ok);
  const saved = await shared.app.invoke('save_csv', { path: join(shared.desktop.home, 'lone \ud800 surrogate.csv') });
  assert.ok(saved.ok, JSON.stringify(saved));
  assert.ok(existsSync(join(shared.desktop.home, 'lone \ufffd surrogate.csv')));
});

test('errors come back as messages and malformed calls are refused', async () => {
  const rejected = await shared.app.invoke('fetch_rows', { start: -1, count: 10 });
  assert.match(rejected.err, /start/);
  assert.ok((await shared.app.invoke('no_such_command')).err);
  const malformed = await shared.app.script(
    'return window.webkit.messageHandlers.core.postMessage({cmd: 5}).then(JSON.parse)');
  assert.ok(malformed.err);
  const unknownOp = await shared.app.shell('no_such_op');
  assert.match(unknownOp.err, /no_such_op/);
});
