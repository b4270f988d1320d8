import { get } from 'svelte/store';
import { describe, expect, it } from 'vitest';
import { coreOf, type FilterResult, type OpenResult } from './commands';
import { OpenDocument, SETTLING_REFUSAL } from './openDocument';
import { createDocumentStore } from './stores';

type Answer = unknown | Error | ((args: Record<string, unknown>) => unknown);

/**
 * A scripted core: each command answers from its queue (a value, an error, or a function of the
 * arguments) and every call is recorded. Chunks are answered from `table` in view order.
 */
function setup(answers: Record<string, Answer[]> = {}, table: string[][] = []) {
  const calls: [string, Record<string, unknown>][] = [];
  const invoke = async (name: string, args: object = {}) => {
    const record = args as Record<string, unknown>;
    calls.push([name, record]);
    if (name === 'fetch_rows') {
      const start = record.start as number;
      const rows = table.slice(start, start + (record.count as number));
      return { start, rows, indices: rows.map((_, i) => start + i) };
    }
    const answer = answers[name]?.shift();
    if (answer === undefined) throw new Error(`unexpected ${name}`);
    if (answer instanceof Error) throw answer;
    return typeof answer === 'function' ? answer(record) : answer;
  };
  const events: string[] = [];
  const core = coreOf(invoke);
  const doc = new OpenDocument({
    core,
    documents: createDocumentStore(),
    measure: (text) => text.length,
    deleted: (text) => events.push(`deleted ${text}`),
    reordered: () => events.push('reordered'),
    log: (what) => events.push(`failed ${what}`),
    refused: (text) => events.push(`refused ${text}`),
  });
  /** The rows of the cache in view order with their storage indices. */
  const shown = (count = 3) =>
    Array.from({ length: count }, (_, v) => `${doc.cache.storageIndex(v)}:${doc.cache.rowAt(v)?.join('|') ?? '-'}`);
  return { doc, core, calls, events, shown };
}

const opened = (rows: string[][]): OpenResult => ({
  path: '/t.csv',
  file_name: 't.csv',
  headers: ['a', 'b'],
  total_rows: rows.length,
  initial_rows: rows,
});

const ROWS = [
  ['keep', '1'],
  ['no', '2'],
  ['keep', '3'],
];

/** The view after the filter "a equals keep": storage rows 0 and 2. */
const KEEP: FilterResult = {
  total_rows: 3,
  filtered_total: 2,
  filter_columns: [0],
  initial_rows: [ROWS[0], ROWS[2]],
  initial_indices: [0, 2],
};

type Setup = ReturnType<typeof setup>;

async function openWith(t: Setup) {
  t.calls.length = 0;
  await t.doc.openFilePath('/t.csv');
}

describe('opening', () => {
  it('takes the document, the first rows and a fresh history, and puts the focus on the first cell', async () => {
    const t = setup({ open_file_path: [opened(ROWS)] });
    await openWith(t);
    expect(get(t.doc.documents)).toMatchObject({ fileName: 't.csv', headers: ['a', 'b'], totalRows: 3, isDirty: false });
    expect(t.shown()).toEqual(['0:keep|1', '1:no|2', '2:keep|3']);
    expect(get(t.doc.history)).toEqual({ canUndo: false, canRedo: false });
    expect(get(t.doc.widths)).toEqual([105, 105]);
    expect(get(t.doc.viewRequest)).toMatchObject({ kind: 'cell', cell: { row: 0, col: 0 }, focus: true });
  });
});

describe('results that carry rows', () => {
  const SORTED = [ROWS[2], ROWS[1], ROWS[0]];
  const storageOrder = { total_rows: 3, initial_rows: SORTED };
  const history = { can_undo: true, can_redo: true, headers: ['a', 'b'] };
  const cases = [
    ['undo', 'undo', { ...storageOrder, ...history }, (_: Setup) => {}],
    ['redo', 'redo', { ...storageOrder, ...history }, (_: Setup) => {}],
    ['sort', 'sort_column', storageOrder, (_: Setup) => {}],
    ['replace one', 'replace_one', { ...storageOrder, count: 1, can_undo: true, can_redo: false }, (_: Setup) => {}],
    ['replace all', 'replace_all', { ...storageOrder, count: 2, can_undo: true, can_redo: false }, (_: Setup) => {}],
    ['cut', 'cut_to_clipboard', { ...storageOrder, cut: true }, (t: Setup) => t.doc.focusCell(0, 1)],
    [
      'paste',
      'paste_from_clipboard',
      { ...storageOrder, pasted: true, start_row: 0, start_col: 1, end_row: 0, end_col: 1 },
      (t: Setup) => t.doc.focusCell(0, 1),
    ],
  ] as const;
  const run = (t: Setup, name: string) => {
    const doc = t.doc;
    const runs: Record<string, () => Promise<unknown>> = {
      undo: doc.undo,
      redo: doc.redo,
      sort_column: () => doc.sortColumn(0),
      replace_one: async () => doc.applyReplaced(await t.core.replaceOne({ row: 2, col: 1, find: '3', replace: '4', caseSensitive: false })),
      replace_all: async () => doc.applyReplaced(await t.core.replaceAll({ find: 'e', replace: 'E', caseSensitive: false })),
      cut_to_clipboard: () => doc.cutRange(),
      paste_from_clipboard: () => doc.pasteRange(),
    };
    return runs[name]();
  };

  it.each(cases)('%s under a filter draws only the view, in view order, with its storage indices', async (_, name, result, prepare) => {
    const filteredView: FilterResult = { ...KEEP, initial_rows: [ROWS[2], ROWS[0]], initial_indices: [2, 0] };
    const t = setup({ open_file_path: [opened(ROWS)], set_filter: [KEEP], [name]: [{ ...result, filter_state: filteredView }] });
    await openWith(t);
    await t.doc.setFilter(0, 'equals', 'keep');
    prepare(t);
    // Every state the grid could draw on the way.
    const seen: string[][] = [];
    const stop = t.doc.rowsVersion.subscribe(() => seen.push(t.shown(2)));
    seen.length = 0;
    await run(t, name);
    stop();
    expect(seen).toEqual([['2:keep|3', '0:keep|1']]);
    expect(t.calls.map(([cmd]) => cmd)).not.toContain('get_filter_state');
    expect(get(t.doc.documents)).toMatchObject({ totalRows: 3, filteredTotal: 2, isDirty: true });
  });

  it.each(cases)('%s without a filter takes the rows in storage order', async (_, name, result, prepare) => {
    const t = setup({ open_file_path: [opened(ROWS)], [name]: [result] });
    await openWith(t);
    prepare(t);
    await run(t, name);
    expect(t.shown()).toEqual(['0:keep|3', '1:no|2', '2:keep|1']);
    expect(get(t.doc.documents)).toMatchObject({ filteredTotal: null, isDirty: true });
    expect(get(t.doc.sort)).toEqual(name === 'sort_column' ? { col: 0, ascending: true } : null);
  });

  it('a filter the core no longer has is dropped with the rows it reports', async () => {
    const t = setup({ open_file_path: [opened(ROWS)], set_filter: [KEEP], undo: [{ ...storageOrder, ...history }] });
    await openWith(t);
    await t.doc.setFilter(0, 'equals', 'keep');
    await t.doc.undo();
    expect(get(t.doc.filters).size).toBe(0);
    expect(get(t.doc.documents).filteredTotal).toBeNull();
  });
});

describe('cell writes', () => {
  it.each([
    ['without a filter the position is the storage index', false, 1, [['update_cell', { row: 1, col: 1, value: 'x' }]]],
    [
      'with a filter the row of the view is written and the view asked for again',
      true,
      1,
      [
        ['update_cell', { row: 2, col: 1, value: 'x' }],
        ['get_filter_state', {}],
      ],
    ],
  ] as const)('%s', async (_, filter, view, sent) => {
    const t = setup({ open_file_path: [opened(ROWS)], set_filter: [KEEP], update_cell: [null], get_filter_state: [KEEP] });
    await openWith(t);
    if (filter) await t.doc.setFilter(0, 'equals', 'keep');
    t.calls.length = 0;
    const write = t.doc.updateCell(view, 1, 'x');
    expect(t.doc.cache.rowAt(view)?.[1]).toBe('x');
    expect(get(t.doc.documents).isDirty).toBe(true);
    let flushed = false;
    const flush = t.doc.flushWrites().then(() => (flushed = true));
    expect(flushed).toBe(false);
    await write;
    await flush;
    expect(t.calls).toEqual(sent);
    expect(get(t.doc.history)).toEqual({ canUndo: true, canRedo: false });
  });

  it('a failed write keeps the text shown and says so on the console only', async () => {
    const t = setup({ open_file_path: [opened(ROWS)], update_cell: [new Error('No file loaded')] });
    await openWith(t);
    await t.doc.updateCell(0, 0, 'x');
    expect([t.doc.cache.rowAt(0)?.[0], t.events]).toEqual(['x', ['failed Writing a cell']]);
  });
});

/** An answer held back until the test lets it go. */
function held<T>(value: T) {
  let release!: () => void;
  const gate = new Promise<void>((resolve) => (release = resolve));
  return { answer: () => gate.then(() => value), release };
}

describe('edits while rows move under the view', () => {
  const SORTED = [ROWS[2], ROWS[1], ROWS[0]];
  const moved = { total_rows: 3, initial_rows: SORTED, can_undo: true, can_redo: true, headers: ['a', 'b'] };
  const moves = [
    ['an undo', 'undo', (d: OpenDocument) => d.undo()],
    ['a sort', 'sort_column', (d: OpenDocument) => d.sortColumn(0)],
    ['a filter', 'set_filter', (d: OpenDocument) => d.setFilter(0, 'equals', 'keep')],
    ['an open', 'open_file_path', (d: OpenDocument) => d.openFilePath('/t.csv')],
  ] as const;
  const edits = [
    ['typing into a cell', (d: OpenDocument) => d.updateCell(1, 1, 'x')],
    ['deleting a row', (d: OpenDocument) => d.deleteRow(1)],
    ['duplicating a row', (d: OpenDocument) => d.duplicateRow()],
    ['pasting', (d: OpenDocument) => d.pasteRange()],
    ['renaming a column', (d: OpenDocument) => d.updateHeader(1, 'x')],
    ['opening a cell editor', (d: OpenDocument) => expect(d.mayEdit()).toBe(false)],
  ] as const;
  const answerOf = (name: string) => (name === 'set_filter' ? KEEP : name === 'open_file_path' ? opened(ROWS) : moved);

  it.each(moves.flatMap(([move, name, start]) => edits.map(([edit, run]) => [`${edit} during ${move}`, name, start, run] as const)))(
    '%s is refused, and the user told so: the cell under the cursor is about to change',
    async (_, name, start, run) => {
      const pending = held(answerOf(name));
      const t = setup(name === 'open_file_path' ? { open_file_path: [opened(ROWS), pending.answer] } : { open_file_path: [opened(ROWS)], [name]: [pending.answer] });
      await openWith(t);
      t.doc.focusCell(1, 1);
      t.calls.length = 0;
      const moving = start(t.doc);
      await run(t.doc);
      expect(t.calls.map(([cmd]) => cmd)).toEqual([name]);
      expect(t.events).toEqual([`refused ${SETTLING_REFUSAL}`]);
      pending.release();
      await moving;
      expect(t.doc.settling).toBe(false);
    },
  );

  it('a cell editor may open once the rows have settled, without a word', async () => {
    const t = setup({ open_file_path: [opened(ROWS)], sort_column: [moved] });
    await openWith(t);
    await t.doc.sortColumn(0);
    t.events.length = 0;
    expect(t.doc.mayEdit()).toBe(true);
    expect(t.events).toEqual([]);
  });

  it('a move waits for the writes already sent, so they reach the rows the user saw', async () => {
    const write = held(null);
    const t = setup({ open_file_path: [opened(ROWS)], update_cell: [write.answer], sort_column: [moved], update_header: [null] });
    await openWith(t);
    t.calls.length = 0;
    const typed = t.doc.updateCell(1, 1, 'x');
    const sorting = t.doc.sortColumn(0);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(t.calls.map(([cmd]) => cmd)).toEqual(['update_cell']);
    write.release();
    await Promise.all([typed, sorting]);
    expect(t.calls.map(([cmd]) => cmd)).toEqual(['update_cell', 'sort_column']);
    await t.doc.updateHeader(1, 'b2');
    expect(t.calls.at(-1)?.[0]).toBe('update_header');
  });
});

describe('rows', () => {
  it.each([
    ['deleting shifts the rows up and names the row', (d: OpenDocument) => d.deleteRow(1), 'delete_row', 2, ['0:keep|1', '1:keep|3'], ['deleted Row 2 deleted']],
    ['duplicating puts the copy under the cursor row', (d: OpenDocument) => d.duplicateRow(), 'duplicate_row', 4, ['0:keep|1', '1:keep|1', '2:no|2'], []],
  ])('%s, then gives the keyboard back to the cursor', async (_, act, cmd, total, rows, events) => {
    const t = setup({ open_file_path: [opened(ROWS)], [cmd]: [total] });
    await openWith(t);
    await act(t.doc);
    expect(t.shown(rows.length)).toEqual(rows);
    expect(get(t.doc.documents)).toMatchObject({ totalRows: total, isDirty: true });
    expect(get(t.doc.selection).active).toBe(false);
    expect(get(t.doc.viewRequest)).toMatchObject({ kind: 'cell', cell: { row: 0, col: 0 }, focus: true });
    expect(t.events).toEqual(events);
  });

  it('adding a row selects a cell of it and asks for the focus there', async () => {
    const t = setup({ open_file_path: [opened(ROWS)], add_row: [4] });
    await openWith(t);
    t.doc.focusCell(1, 1);
    await t.doc.addRow();
    expect(t.shown(4)[3]).toBe('3:|');
    expect(get(t.doc.selection)).toMatchObject({ cursor: { row: 3, col: 1 }, active: true });
    expect(get(t.doc.viewRequest)).toMatchObject({ kind: 'cell', cell: { row: 3, col: 1 }, focus: true });
  });
});

describe('columns', () => {
  it.each([
    ['deleting drops the cells, the width and the filters', (d: OpenDocument) => d.deleteColumn(0), 'delete_column', ['b'], [['1'], ['2']], ["deleted Column 'a' deleted"]],
    ['moving moves the cells and the width', (d: OpenDocument) => d.reorderColumn(0, 1), 'reorder_column', ['b', 'a'], [['1', 'keep'], ['2', 'no']], ['reordered']],
  ])('%s', async (_, act, cmd, names, rows, events) => {
    const t = setup({ open_file_path: [opened(ROWS)], set_filter: [KEEP], [cmd]: [names] });
    await openWith(t);
    t.doc.resizeColumn(1, 200);
    await act(t.doc);
    expect(get(t.doc.documents)).toMatchObject({ headers: names, filteredTotal: null, isDirty: true });
    expect([t.doc.cache.rowAt(0), t.doc.cache.rowAt(1)]).toEqual(rows);
    expect(get(t.doc.widths)).toContain(200);
    expect(t.events.filter((e) => !e.startsWith('failed'))).toEqual(events);
  });
});

describe('clipboard ranges that change nothing', () => {
  const unchanged = { total_rows: 3, initial_rows: ROWS };
  const notPasted = { ...unchanged, pasted: false, start_row: 0, start_col: 0, end_row: 0, end_col: 0 };
  const selection = { startRow: 0, endRow: 0, startCol: 0, endCol: 1 };
  const pasteSelection = { selStartRow: 0, selEndRow: 0, selStartCol: 0, selEndCol: 1 };
  it.each([
    ['copy answers the size', (d: OpenDocument) => d.copyRange(), 'copy_to_clipboard', null, selection, { rows: 1, cols: 2 }],
    ['a refused copy answers nothing', (d: OpenDocument) => d.copyRange(), 'copy_to_clipboard', new Error('x'), selection, null],
    ['a cut of empty cells answers the size and changes nothing', (d: OpenDocument) => d.cutRange(), 'cut_to_clipboard', { ...unchanged, cut: false }, selection, { rows: 1, cols: 2 }],
    ['a refused cut answers nothing', (d: OpenDocument) => d.cutRange(), 'cut_to_clipboard', new Error('x'), selection, null],
    ['a paste that changed nothing answers nothing', (d: OpenDocument) => d.pasteRange(), 'paste_from_clipboard', notPasted, pasteSelection, null],
    ['a refused paste answers nothing', (d: OpenDocument) => d.pasteRange(), 'paste_from_clipboard', new Error('x'), pasteSelection, null],
  ])('%s', async (_, act, command, answer, args, size) => {
    const t = setup({ open_file_path: [opened(ROWS)], [command]: [answer] });
    await openWith(t);
    t.doc.focusCell(0, 1, true);
    t.doc.selection.update((s) => ({ ...s, anchor: { row: 0, col: 0 } }));
    t.calls.length = 0;
    await expect(act(t.doc)).resolves.toEqual(size);
    // The text stays in the core: only the selection crosses the bridge.
    expect(t.calls).toEqual([[command, args]]);
    // None of these changed the table.
    expect(get(t.doc.documents).isDirty).toBe(false);
    expect(get(t.doc.history).canUndo).toBe(false);
  });
});

describe('clipboard work that ends without a result', () => {
  const actions = [
    ['copy', (d: OpenDocument) => d.copyRange(), 'copy_to_clipboard', 'Copying'],
    ['cut', (d: OpenDocument) => d.cutRange(), 'cut_to_clipboard', 'Cutting'],
    ['paste', (d: OpenDocument) => d.pasteRange(), 'paste_from_clipboard', 'Pasting'],
  ] as const;
  it.each(
    actions.flatMap(([name, act, command, what]) => [
      [`a stopped ${name} is no failure: nothing is logged`, act, command, 'cancelled', []],
      [`a failed ${name} is logged`, act, command, 'The system clipboard refused the text', [`failed ${what}`]],
    ] as const),
  )('%s', async (_, act, command, message, logged) => {
    const t = setup({ open_file_path: [opened(ROWS)], [command]: [new Error(message)] });
    await openWith(t);
    t.doc.focusCell(0, 1, true);
    t.doc.selection.update((s) => ({ ...s, anchor: { row: 0, col: 0 } }));
    t.calls.length = 0;
    await expect(act(t.doc)).resolves.toBeNull();
    expect(t.calls.map(([cmd]) => cmd)).toEqual([command]);
    expect(t.events).toEqual(logged);
  });
});
