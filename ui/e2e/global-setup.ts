import { existsSync, mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { BRIDGE_PATH } from './harness';
import { writeBigCsv } from './data';

export const MILLION_ROWS = 1_000_000;
export const TEN_MILLION_ROWS = 10_000_000;

/** Checks the tools and writes the big tables once per run; the returned function removes them. */
export default function globalSetup(): () => void {
  if (!existsSync(BRIDGE_PATH)) {
    throw new Error(
      `${BRIDGE_PATH} is missing: build it first (make build, or ninja -C build veldra-bridge).`,
    );
  }
  if (!existsSync('/usr/bin/chromium')) {
    throw new Error('/usr/bin/chromium is missing: run scripts/setup.sh (make setup) to install it.');
  }
  const dir = mkdtempSync(join(tmpdir(), 'veldra-e2e-'));
  writeBigCsv(join(dir, 'million.csv'), MILLION_ROWS);
  writeBigCsv(join(dir, 'ten-million.csv'), TEN_MILLION_ROWS);
  process.env.VELDRA_E2E_DATA = dir;
  return () => rmSync(dir, { recursive: true, force: true });
}
