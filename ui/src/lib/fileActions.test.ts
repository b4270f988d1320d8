import { get } from 'svelte/store';
import { describe, expect, it, vi } from 'vitest';
import { createBusyTracker } from './busy';
import { initialDocument } from './document';
import { coreOf, type Invoke, type OpenResult } from './commands';
import { closeAfterAnswer, createFileActions } from './fileActions';
import { OpenDocument } from './openDocument';
import { createDocumentStore, createRecentFilesStore } from './stores';
import { memoryStorage } from './testStorage';

type Answer = unknown | Error;

/** A scripted core: answers each command from a queue and records the calls. */
function setup(answers: Record<string, Answer[]>, dirty = false) {
  const calls: [string, Record<string, unknown> | undefined][] = [];
  const invoke = (async (cmd: string, args?: Record<string, unknown>) => {
    calls.push([cmd, args]);
    const answer = answers[cmd]?.shift();
    if (answer === undefined) throw new Error(`unexpected ${cmd}`);
    if (answer instanceof Error) throw answer;
    return answer;
  }) as Invoke;
  const core = coreOf(invoke);
  const documents = createDocumentStore();
  documents.set({ ...initialDocument, filePath: '/old.csv', fileName: 'old.csv', headers: ['h'], totalRows: 1, isDirty: dirty });
  const doc = new OpenDocument({ core, documents, measure: () => 0 });
  const recent = createRecentFilesStore(memoryStorage());
  const commitEditor = vi.fn();
  const errors: string[] = [];
  const statuses: string[] = [];
  const actions = createFileActions({
    doc,
    recent,
    busy: createBusyTracker(),
    commitEditor,
    showError: (text) => errors.push(text),
    showStatus: (text) => statuses.push(text),
  });
  return { actions, calls, documents, recent, doc, commitEditor, errors, statuses };
}

const opened = (path: string): OpenResult => ({
  path,
  file_name: path.split('/').pop()!,
  headers: ['a', 'b'],
  total_rows: 120,
  initial_rows: [['1', '2']],
});

describe('opening and creating', () => {
  it('applies an open result in one step and records the file', async () => {
    const t = setup({ open_file_path: [opened('/d/data.csv')] });
    await expect(t.actions.openByPath('/d/data.csv')).resolves.toBe(true);
    expect(get(t.documents)).toEqual({
      filePath: '/d/data.csv',
      fileName: 'data.csv',
      isDirty: false,
      headers: ['a', 'b'],
      totalRows: 120,
      filteredTotal: null,
    });
    expect(t.doc.cache.rowAt(0)).toEqual(['1', '2']);
    expect(get(t.recent)).toEqual([{ path: '/d/data.csv', name: 'data.csv' }]);
    expect(get(t.doc.history)).toEqual({ canUndo: false, canRedo: false });
    expect(t.calls).toEqual([['open_file_path', { path: '/d/data.csv' }]]);
  });

  it('asks before replacing a changed document and stops on a refusal', async () => {
    const t = setup({ confirm_discard: [false, false, false] }, true);
    await t.actions.handleNew();
    await t.actions.handleOpen();
    await expect(t.actions.openByPath('/x.csv')).resolves.toBe(false);
    expect(t.calls.map(([cmd]) => cmd)).toEqual(['confirm_discard', 'confirm_discard', 'confirm_discard']);
    expect(get(t.documents)).toMatchObject({ fileName: 'old.csv', isDirty: true });
  });

  it('creates a new document without adding it to the recent files', async () => {
    const t = setup({ confirm_discard: [true], new_file: [{ ...opened(''), file_name: '' }] }, true);
    await t.actions.handleNew();
    expect(get(t.documents)).toMatchObject({ filePath: '', fileName: '', isDirty: false });
    expect(get(t.recent)).toEqual([]);
  });

  it.each([
    ['a cancelled open dialog is silent', 'handleOpen', 'open_csv_dialog', 'cancelled', []],
    ['another open dialog failure is shown', 'handleOpen', 'open_csv_dialog', 'CSV parse error: bad quote', ['CSV parse error: bad quote']],
    ['an open by path the user stopped is silent', 'openByPath', 'open_file_path', 'cancelled', []],
    ['a missing file shows the core’s text', 'openByPath', 'open_file_path', 'IO error: No such file', ['IO error: No such file']],
  ] as const)('%s', async (_, action, cmd, message, shown) => {
    const t = setup({ [cmd]: [new Error(message)] });
    await t.actions[action]('/gone.csv');
    expect(t.errors).toEqual(shown);
    expect(get(t.documents).fileName).toBe('old.csv');
  });
});

describe('saving', () => {
  it('saves a document with a path to that path, also when it is clean', async () => {
    const t = setup({ save_csv: [{ path: '/old.csv' }] });
    await t.actions.handleSave();
    expect(t.commitEditor).toHaveBeenCalled();
    expect(t.calls).toEqual([['save_csv', { path: '/old.csv' }]]);
  });

  it('asks for a path, proposing untitled.csv, for a never-saved document', async () => {
    const t = setup({ save_csv_dialog: [{ path: '/new/place.csv' }] }, true);
    t.documents.update((doc) => ({ ...doc, filePath: '', fileName: '' }));
    await t.actions.handleSave();
    expect(t.calls).toEqual([['save_csv_dialog', { defaultName: 'untitled.csv' }]]);
    expect(get(t.documents)).toMatchObject({ filePath: '/new/place.csv', fileName: 'place.csv', isDirty: false });
    expect(get(t.recent)).toEqual([]);
  });

  it('Save As proposes the file name; a cancel keeps the document dirty and silent', async () => {
    const t = setup({ save_csv_dialog: [new Error('cancelled')] }, true);
    await t.actions.handleSaveAs();
    expect(t.calls).toEqual([['save_csv_dialog', { defaultName: 'old.csv' }]]);
    expect(get(t.documents).isDirty).toBe(true);
    expect(t.errors).toEqual([]);
  });

  it('a failed save is shown and leaves the document dirty', async () => {
    const t = setup({ save_csv: [new Error('IO error: Permission denied')] }, true);
    await t.actions.handleSave();
    expect(t.errors).toEqual(['IO error: Permission denied']);
    expect(get(t.documents).isDirty).toBe(true);
  });

  it('export reports its path in the status slot; cancelling is silent', async () => {
    const t = setup({ export_filtered: [{ path: '/out/f.csv' }, new Error('cancelled')] });
    await t.actions.exportFiltered();
    await t.actions.exportFiltered();
    expect([t.statuses, t.errors]).toEqual([['Exported to /out/f.csv'], []]);
  });
});

describe('undo and redo', () => {
  it('reloads the rows, marks the document dirty and takes the flags from the result', async () => {
    const t = setup({
      undo: [{ headers: ['x'], total_rows: 5, initial_rows: [['u']], can_undo: false, can_redo: true }],
    });
    await t.actions.history('undo');
    expect(get(t.documents)).toMatchObject({ headers: ['x'], totalRows: 5, isDirty: true });
    expect(t.doc.cache.rowAt(0)).toEqual(['u']);
    expect(get(t.doc.history)).toEqual({ canUndo: false, canRedo: true });
  });

  it('a failed redo changes nothing and says nothing', async () => {
    const t = setup({ redo: [new Error('Nothing to redo')] });
    await t.actions.history('redo');
    expect(get(t.doc.history)).toEqual({ canUndo: false, canRedo: false });
    expect([get(t.documents).isDirty, t.errors]).toEqual([false, []]);
  });
});

describe('closeAfterAnswer', () => {
  it.each([
    ['cancel keeps the window', 'cancel', true, false, false],
    ['discard closes without saving', 'discard', true, false, true],
    ['save that cleans the document closes', 'save', false, true, true],
    ['save that leaves it dirty keeps the window', 'save', true, true, false],
  ] as const)('%s', async (_, answer, dirtyAfter, saves, closes) => {
    const save = vi.fn(() => Promise.resolve());
    await expect(closeAfterAnswer(answer, save, () => dirtyAfter)).resolves.toBe(closes);
    expect(save.mock.calls.length > 0).toBe(saves);
  });
});
