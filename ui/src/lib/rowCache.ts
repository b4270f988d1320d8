export const CHUNK_SIZE = 100;
export const CHUNKS_KEPT = 5;

/** Answer of `fetch_rows`. */
export interface ChunkResult {
  start: number;
  rows: string[][];
  indices: number[];
}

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
  private pending = new Set<number>();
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
      if (!this.pending.has(start)) void this.fetch(start);
      v = start + CHUNK_SIZE - 1;
    }
  }

  private async fetch(start: number): Promise<void> {
    const generation = this.generation;
    this.pending.add(start);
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
