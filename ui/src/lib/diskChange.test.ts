import { get } from 'svelte/store';
import { describe, expect, it, vi } from 'vitest';
import { createDiskWatch, diskChangeText, type DiskChange } from './diskChange';
import { initialDocument } from './document';
import { createDocumentStore } from './stores';

type Status = { changed: boolean; missing: boolean };

const UNCHANGED: Status = { changed: false, missing: false };
const CHANGED: Status = { changed: true, missing: false };
const MISSING: Status = { changed: false, missing: true };

/** A watch over a clean document opened from /d/data.csv, with a scripted core. */
function setup(path = '/d/data.csv') {
  const documents = createDocumentStore();
  documents.set({ ...initialDocument, filePath: path, fileName: 'data.csv', headers: ['a'], totalRows: 1 });
  const answers: (Status | Error | Promise<Status>)[] = [];
  const fileStatus = vi.fn(async () => {
    const answer = answers.shift();
    if (answer === undefined) throw new Error('unexpected file_status');
    if (answer instanceof Error) throw answer;
    return answer;
  });
  const reopen = vi.fn(async (reopened: string) => {
    documents.set({ ...initialDocument, filePath: reopened, fileName: 'data.csv', headers: ['a'], totalRows: 2 });
    return true;
  });
  const watch = createDiskWatch({ core: { fileStatus }, documents, reopen });
  return { documents, answers, fileStatus, reopen, watch };
}

const notice = (kind: DiskChange['kind']): DiskChange => ({
  kind,
  path: '/d/data.csv',
  text: diskChangeText(kind, '/d/data.csv'),
});

describe('the open file looked at on disk', () => {
  it.each([
    ['unchanged', UNCHANGED, null],
    ['written by another program', CHANGED, notice('changed')],
    ['deleted or renamed away', MISSING, notice('missing')],
  ])('a file %s gives its notice', async (_, status, expected) => {
    const t = setup();
    t.answers.push(status);
    await t.watch.check();
    expect(get(t.watch)).toEqual(expected);
  });

  it.each([
    ['changed', '/d/data.csv', 'data.csv changed on disk'],
    ['missing', 'C:\\x\\b.csv', 'b.csv was moved or deleted'],
  ] as const)('a %s file is named by its file name', (kind, path, text) => {
    expect(diskChangeText(kind, path)).toBe(text);
  });

  it('a document that was never saved has no file to look at', async () => {
    const t = setup('');
    await t.watch.check();
    expect(t.fileStatus).not.toHaveBeenCalled();
    expect(get(t.watch)).toBeNull();
  });

  it('a failed look changes nothing and says nothing', async () => {
    const t = setup();
    t.answers.push(CHANGED, new Error('No file loaded'));
    await t.watch.check();
    await t.watch.check();
    expect(get(t.watch)).toEqual(notice('changed'));
  });

  it('a file that is back to what was read clears the notice', async () => {
    const t = setup();
    t.answers.push(MISSING, UNCHANGED);
    await t.watch.check();
    await t.watch.check();
    expect(get(t.watch)).toBeNull();
  });

  it('only the latest look counts when answers arrive out of order', async () => {
    const t = setup();
    let answerFirst!: (status: Status) => void;
    t.answers.push(new Promise<Status>((resolve) => (answerFirst = resolve)), UNCHANGED);
    const first = t.watch.check();
    await t.watch.check();
    answerFirst(CHANGED);
    await first;
    expect(get(t.watch)).toBeNull();
  });
});

describe('the notice over time', () => {
  async function shown(status: Status) {
    const t = setup();
    t.answers.push(status);
    await t.watch.check();
    return t;
  }

  it('another document drops it without asking the core', async () => {
    const t = await shown(CHANGED);
    t.documents.set({ ...initialDocument, filePath: '/d/other.csv', fileName: 'other.csv', headers: ['b'] });
    expect(get(t.watch)).toBeNull();
    expect(t.fileStatus).toHaveBeenCalledTimes(1);
  });

  it('edits keep it; a save looks again', async () => {
    const t = await shown(MISSING);
    t.documents.markDirty();
    expect(t.fileStatus).toHaveBeenCalledTimes(1);
    expect(get(t.watch)).toEqual(notice('missing'));
    t.answers.push(UNCHANGED);
    t.documents.markSaved('/d/data.csv');
    await vi.waitFor(() => expect(get(t.watch)).toBeNull());
  });

  it('nothing is looked at again while no notice is shown', async () => {
    const t = setup();
    t.documents.markDirty();
    t.documents.markSaved('/d/data.csv');
    expect(t.fileStatus).not.toHaveBeenCalled();
  });

  it('Reload opens the changed file again, and the reopened file clears the notice', async () => {
    const t = await shown(CHANGED);
    t.answers.push(UNCHANGED);
    await t.watch.reload();
    expect(t.reopen).toHaveBeenCalledWith('/d/data.csv');
    await vi.waitFor(() => expect(get(t.watch)).toBeNull());
  });

  it('a reload the user declines keeps the notice', async () => {
    const t = await shown(CHANGED);
    t.reopen.mockResolvedValueOnce(false);
    await t.watch.reload();
    expect(get(t.watch)).toEqual(notice('changed'));
  });

  it('a file that went away is not reloaded', async () => {
    const t = await shown(MISSING);
    await t.watch.reload();
    expect(t.reopen).not.toHaveBeenCalled();
  });

  it('dispose stops following the document', async () => {
    const t = await shown(CHANGED);
    t.watch.dispose();
    t.documents.set({ ...initialDocument });
    expect(get(t.watch)).toEqual(notice('changed'));
  });
});
