import { closeSync, openSync, writeSync } from 'node:fs';

const DIGITS = 8;
const LINE = DIGITS + 3; // "00001234,4\n"
const BATCH = 100_000;

/**
 * Writes a table "id,group" of `rows` rows whose `id` is the row's storage index, zero-padded to
 * eight digits, and `group` its last digit. Fixed-width lines let one batch buffer be reused with
 * only its leading digits rewritten, so ten million rows take about a second.
 */
export function writeBigCsv(path: string, rows: number): void {
  const buffer = Buffer.alloc(BATCH * LINE);
  for (let i = 0; i < BATCH; i++) {
    buffer.write(`${String(i).padStart(DIGITS, '0')},${i % 10}\n`, i * LINE, 'latin1');
  }
  const fd = openSync(path, 'w');
  try {
    writeSync(fd, 'id,group\n');
    for (let start = 0; start < rows; start += BATCH) {
      const high = String(start / BATCH).padStart(DIGITS - 5, '0');
      for (let i = 0; i < BATCH; i++) buffer.write(high, i * LINE, 'latin1');
      writeSync(fd, buffer, 0, Math.min(BATCH, rows - start) * LINE);
    }
  } finally {
    closeSync(fd);
  }
}

/** The text of the `id` cell of storage row `index`. */
export function idOf(index: number): string {
  return String(index).padStart(DIGITS, '0');
}
