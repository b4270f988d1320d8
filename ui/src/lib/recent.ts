export interface RecentFile {
  path: string;
  name: string;
}

export const RECENT_KEY = 'veldra.recentFiles';
export const RECENT_LIMIT = 8;

/** Whatever is stored, the answer is a clean list: bad text or bad entries are dropped. */
export function parseRecent(stored: string | null): RecentFile[] {
  let value: unknown;
  try {
    value = JSON.parse(stored ?? '[]');
  } catch {
    return [];
  }
  if (!Array.isArray(value)) return [];
  return value.flatMap((entry: unknown) => {
    if (typeof entry !== 'object' || entry === null) return [];
    const { path, name } = entry as Record<string, unknown>;
    if (typeof path !== 'string') return [];
    return [{ path, name: typeof name === 'string' ? name : '' }];
  });
}

export function withRecent(list: RecentFile[], path: string, name: string): RecentFile[] {
  return [{ path, name }, ...list.filter((file) => file.path !== path)].slice(0, RECENT_LIMIT);
}

export function withoutRecent(list: RecentFile[], path: string): RecentFile[] {
  return list.filter((file) => file.path !== path);
}
