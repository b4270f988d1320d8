export interface DocumentState {
  filePath: string;
  fileName: string;
  isDirty: boolean;
  headers: string[];
  totalRows: number;
  filteredTotal: number | null;
}

export const initialDocument: DocumentState = {
  filePath: '',
  fileName: '',
  isDirty: false,
  headers: [],
  totalRows: 0,
  filteredTotal: null,
};

/** The number of rows the grid shows: the filtered count while a filter is active. */
export function viewCount(doc: DocumentState): number {
  return doc.filteredTotal ?? doc.totalRows;
}

export function pageTitle(doc: DocumentState): string {
  return `${doc.isDirty ? '● ' : ''}${doc.fileName || 'Untitled'} — Veldra`;
}

/** The first dropped path that names a .csv file, in the order given. */
export function firstCsvPath(paths: string[]): string | null {
  return paths.find((path) => path.toLowerCase().endsWith('.csv')) ?? null;
}
