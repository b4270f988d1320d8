import { get } from 'svelte/store';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { busyText, createBusyTracker, percentOf, progressOf } from './busy';
import { createTimedSlot } from './timedSlot';
import { createHoverDelay, tooltipLeft } from './tooltip';
import { WriteTracker } from './writes';

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function deferred<T>() {
  let resolve!: (value: T) => void;
  let reject!: (error: Error) => void;
  const promise = new Promise<T>((res, rej) => ((resolve = res), (reject = rej)));
  return { promise, resolve, reject };
}

describe('busy tracker', () => {
  it('names a command only after 300 ms and clears it when the answer arrives', async () => {
    const busy = createBusyTracker();
    const work = deferred<string>();
    const tracked = busy.track('Opening data.csv…', work.promise);
    await vi.advanceTimersByTimeAsync(299);
    expect(get(busy)).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(get(busy)).toEqual({ label: 'Opening data.csv…', percent: null });
    work.resolve('done');
    await expect(tracked).resolves.toBe('done');
    expect(get(busy)).toBeNull();
  });

  it('never shows a quick command and clears after a failure', async () => {
    const busy = createBusyTracker();
    const quick = busy.track('Saving…', Promise.resolve(1));
    await vi.advanceTimersByTimeAsync(1000);
    await quick;
    expect(get(busy)).toBeNull();
    const slow = deferred<number>();
    const failing = busy.track('Exporting…', slow.promise);
    await vi.advanceTimersByTimeAsync(400);
    slow.reject(new Error('IO error: disk full'));
    await expect(failing).rejects.toThrow('disk full');
    expect(get(busy)).toBeNull();
  });

  it('shows the latest of overlapping commands and falls back to the earlier one', async () => {
    const busy = createBusyTracker();
    const first = deferred<void>();
    const second = deferred<void>();
    const a = busy.track('Sorting…', first.promise);
    await vi.advanceTimersByTimeAsync(350);
    const b = busy.track('Saving…', second.promise);
    await vi.advanceTimersByTimeAsync(350);
    expect(get(busy)).toEqual({ label: 'Saving…', percent: null });
    second.resolve();
    await b;
    expect(get(busy)).toEqual({ label: 'Sorting…', percent: null });
    first.resolve();
    await a;
    expect(get(busy)).toBeNull();
  });
});

describe('progress of long work', () => {
  it.each([
    { done: 0, total: 1000, percent: 0 },
    { done: 421, total: 1000, percent: 42 },
    { done: 999, total: 1000, percent: 99 },
    { done: 1000, total: 1000, percent: 100 },
    { done: 1200, total: 1000, percent: 100 },
    { done: 5, total: 0, percent: 0 },
  ])('$done of $total is $percent %', ({ done, total, percent }) => {
    expect(percentOf({ task: 'open', done, total })).toBe(percent);
  });

  it.each([
    [{ task: 'open', done: 10, total: 20 }, { task: 'open', done: 10, total: 20 }],
    [{ task: 'open', done: -1, total: 20 }, null],
    [{ task: 'open', done: '10', total: 20 }, null],
    [{ done: 1, total: 2 }, null],
    [null, null],
    ['<b>open</b>', null],
  ])('reads the event %j as %j', (payload, progress) => {
    expect(progressOf(payload)).toEqual(progress);
  });

  it.each([
    { state: { label: 'Opening data.csv…', percent: 42 }, text: 'Opening data.csv… 42 %' },
    { state: { label: 'Saving…', percent: null }, text: 'Saving…' },
  ])('reads "$text"', ({ state, text }) => {
    expect(busyText(state)).toBe(text);
  });

  it('a tracked command keeps its own name and gains the percent; its answer ends the display', async () => {
    const busy = createBusyTracker();
    const work = deferred<void>();
    const tracked = busy.track('Opening data.csv…', work.promise);
    await vi.advanceTimersByTimeAsync(300);
    busy.progress({ task: 'open', done: 42, total: 100 });
    expect(get(busy)).toEqual({ label: 'Opening data.csv…', percent: 42 });
    busy.progress({ task: 'open', done: 57, total: 100 });
    expect(get(busy)).toEqual({ label: 'Opening data.csv…', percent: 57 });
    busy.answered();
    work.resolve();
    await tracked;
    expect(get(busy)).toBeNull();
  });

  it.each([
    ['sort', 'Sorting…'],
    ['replace', 'Replacing…'],
    ['copy', 'Copying…'],
    ['paste', 'Pasting…'],
    ['search', 'Searching…'],
    ['save', 'Saving…'],
    ['something new', 'Working…'],
  ])('untracked work reporting "%s" shows as "%s" until any command answers', (task, label) => {
    const busy = createBusyTracker();
    expect(get(busy)).toBeNull();
    busy.progress({ task, done: 1, total: 4 });
    expect(get(busy)).toEqual({ label, percent: 25 });
    busy.answered();
    expect(get(busy)).toBeNull();
  });

  it('after the progress ends, a tracked command still pending shows without a percent', async () => {
    const busy = createBusyTracker();
    const work = deferred<void>();
    const tracked = busy.track('Undoing…', work.promise);
    await vi.advanceTimersByTimeAsync(300);
    busy.progress({ task: 'sort', done: 3, total: 4 });
    busy.answered();
    expect(get(busy)).toEqual({ label: 'Undoing…', percent: null });
    work.resolve();
    await tracked;
    expect(get(busy)).toBeNull();
  });
});

describe('timed message slot', () => {
  it('clears after its lifetime, restarted by each new text', () => {
    const slot = createTimedSlot(5000);
    slot.show('first');
    vi.advanceTimersByTime(4000);
    slot.show('second');
    vi.advanceTimersByTime(4999);
    expect(get(slot)).toBe('second');
    vi.advanceTimersByTime(1);
    expect(get(slot)).toBeNull();
  });
});

describe('hover delay', () => {
  it('shows after 120 ms of rest; leaving cancels a pending one and hides a shown one', () => {
    const shown: string[] = [];
    let hidden = 0;
    const hover = createHoverDelay<string>((value) => shown.push(value), () => hidden++);
    hover.enter('a');
    vi.advanceTimersByTime(119);
    hover.leave();
    vi.advanceTimersByTime(500);
    expect(shown).toEqual([]);
    hover.enter('b');
    vi.advanceTimersByTime(120);
    expect(shown).toEqual(['b']);
    hover.leave();
    expect(hidden).toBe(2);
  });

  it.each([
    ['fits as placed', 100, 200, 1000, 100],
    ['pulled back from the right edge', 900, 200, 1000, 794],
    ['never left of 6 px', 50, 2000, 1000, 6],
  ])('tooltip %s', (_, left, width, windowWidth, placed) => {
    expect(tooltipLeft(left, width, windowWidth)).toBe(placed);
  });
});

describe('write tracker', () => {
  it('flush waits for every outstanding write, failed ones too', async () => {
    vi.useRealTimers();
    const writes = new WriteTracker();
    await writes.flush();
    const a = deferred<void>();
    const b = deferred<void>();
    void writes.track(a.promise);
    writes.track(b.promise).catch(() => {});
    let flushed = false;
    const flush = writes.flush().then(() => (flushed = true));
    a.resolve();
    await Promise.resolve();
    expect(flushed).toBe(false);
    b.reject(new Error('cell write failed'));
    await flush;
    expect(flushed).toBe(true);
  });
});
