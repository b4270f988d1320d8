import type { ChunkResult } from './commands';

export const CHUNK_SIZE = 100;
export const CHUNKS_KEPT = 5;

export function chunkStartOf(viewPosition: number): number {
  return Math.floor(viewPosition / CHUNK_SIZE) * CHUNK_SIZE;
}

/**
 * The chunks to drop once more than CHUNKS_KEPT are cached: those farthest from the reference
 * chunk, where of two equally far the higher one goes.
 */
export function chunksToEvict(cachedStarts: Iterable<number>, reference: number): number[] {
  const byDistance = [...new Set(cachedStarts)]
    .sort((a, b) => a - b)
    .sort((a, b) => Math.abs(a - reference) - Math.abs(b - reference));
  return byDistance.slice(CHUNKS_KEPT);
}

/**
 * The page's window on the core's rows: sparse cell texts and storage indexes by view
 * position, filled chunk by chunk. A reset starts a new generation; answers to fetches sent
 * before it belong to the old row order and are dropped.
 */
export class RowCache {
  private rows = new Map<number, string[]>();
  private storage = new Map<number, number>();
  private pending = new Map<number, Promise<void>>();
  private generation = 0;

  constructor(
    private readonly fetchChunk: (start: number, count: number) => Promise<ChunkResult>,
    private readonly changed: () => void,
  ) {}

  get size(): number {
    return this.rows.size;
  }

  rowAt(viewPosition: number): string[] | undefined {
    return this.rows.get(viewPosition);
  }

  /** A position the core never reported keeps its own number, as it does without filters. */
  storageIndex(viewPosition: number): number {
    return this.storage.get(viewPosition) ?? viewPosition;
  }

  isPending(chunkStart: number): boolean {
    return this.pending.has(chunkStart);
  }

  /**
   * The storage index of a position whose row may not have arrived yet. While a filter is
   * active an unreported position has no known index, so its chunk is fetched first; null when
   * the core did not deliver it (the fetch failed, or a reset made the answer stale).
   */
  async knownStorageIndex(viewPosition: number, filtered: boolean): Promise<number | null> {
    if (!filtered || this.storage.has(viewPosition)) return this.storageIndex(viewPosition);
    const start = chunkStartOf(viewPosition);
    const generation = this.generation;
    await (this.pending.get(start) ?? this.fetch(start));
    return generation === this.generation ? (this.storage.get(viewPosition) ?? null) : null;
  }

  /** Shows a written text at once, when the row is cached. */
  setCell(viewPosition: number, col: number, text: string): void {
    const row = this.rows.get(viewPosition);
    if (!row) return;
    const copy = [...row];
    copy[col] = text;
    this.rows.set(viewPosition, copy);
    this.changed();
  }

  setRow(viewPosition: number, row: string[]): void {
    this.rows.set(viewPosition, row);
    this.changed();
  }

  /**
   * Without a filter: position `viewPosition` is gone and every later row moves up by one.
   * Storage indexes equal positions again, so the map is emptied.
   */
  removeRow(viewPosition: number): void {
    this.shiftRows((v) => (v < viewPosition ? v : v === viewPosition ? null : v - 1));
  }

  /** Without a filter: a copy of `viewPosition` appears right below it, later rows move down. */
  duplicateRow(viewPosition: number): void {
    const copy = this.rows.get(viewPosition);
    this.shiftRows((v) => (v <= viewPosition ? v : v + 1));
    if (copy) this.rows.set(viewPosition + 1, [...copy]);
    this.changed();
  }

  /** Rewrites every cached row, for column moves, additions and deletions. */
  mapRows(change: (row: string[]) => string[]): void {
    for (const [v, row] of this.rows) this.rows.set(v, change(row));
    this.changed();
  }

  /** Forgets every row and storage index; the drawn window fetches its rows again. */
  clear(): void {
    this.reset([]);
  }

  private shiftRows(target: (viewPosition: number) => number | null): void {
    // Answers on their way belong to the old numbering.
    this.generation += 1;
    this.pending.clear();
    const moved = new Map<number, string[]>();
    for (const [v, row] of this.rows) {
      const to = target(v);
      if (to !== null) moved.set(to, row);
    }
    this.rows = moved;
    this.storage.clear();
    this.changed();
  }

  /** Replaces everything by `rows` at positions 0 and up; `indices` default to the positions. */
  reset(rows: string[][], indices?: number[]): void {
    this.generation += 1;
    this.rows.clear();
    this.storage.clear();
    this.pending.clear();
    rows.forEach((row, i) => {
      this.rows.set(i, row);
      if (indices) this.storage.set(i, indices[i]);
    });
    this.changed();
  }

  /** Fetches the chunk of every position in [first, end) that is neither cached nor pending. */
  ensure(first: number, end: number): void {
    for (let v = first; v < end; v++) {
      if (this.rows.has(v)) continue;
      const start = chunkStartOf(v);
      if (!this.pending.has(start)) this.fetch(start);
      v = start + CHUNK_SIZE - 1;
    }
  }

  private fetch(start: number): Promise<void> {
    const request = this.load(start);
    this.pending.set(start, request);
    return request;
  }

  private async load(start: number): Promise<void> {
    const generation = this.generation;
    let result: ChunkResult | null = null;
    try {
      result = await this.fetchChunk(start, CHUNK_SIZE);
    } catch {
      // A failed fetch is silent; the rows stay blank and are asked for again on a later redraw.
    }
    if (generation !== this.generation) return;
    this.pending.delete(start);
    if (!result) return;
    result.rows.forEach((row, i) => {
      this.rows.set(result.start + i, row);
      this.storage.set(result.start + i, result.indices[i]);
    });
    this.evict(start);
    this.changed();
  }

  private evict(reference: number): void {
    if (this.rows.size <= CHUNKS_KEPT * CHUNK_SIZE) return;
    const starts = new Set<number>();
    for (const v of this.rows.keys()) starts.add(chunkStartOf(v));
    for (const start of chunksToEvict(starts, reference)) {
      for (let v = start; v < start + CHUNK_SIZE; v++) this.rows.delete(v);
    }
  }
}
