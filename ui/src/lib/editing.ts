export type ClipboardVerb = 'Copied' | 'Cut' | 'Pasted';

export interface RangeSize {
  rows: number;
  cols: number;
}

/** The status text after a clipboard action: "Copied cell" for one cell, else "Copied 3×2". */
export function clipboardMessage(verb: ClipboardVerb, size: RangeSize): string {
  return size.rows === 1 && size.cols === 1 ? `${verb} cell` : `${verb} ${size.rows}×${size.cols}`;
}

/** The name a header rename sends, or null when it would change nothing or leave no name. */
export function renamedHeader(draft: string, current: string): string | null {
  const trimmed = draft.trim();
  return trimmed === '' || draft === current ? null : trimmed;
}

export function deletedRowText(storageIndex: number): string {
  return `Row ${storageIndex + 1} deleted`;
}
