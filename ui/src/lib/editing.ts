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

/** What a key does in a cell or header editor beyond typing. */
export type EditorKey = 'commit' | 'lineBreak' | null;

/** Enter commits; Shift+Enter or Alt+Enter adds a line break, as the text may hold several lines. */
export function editorKey(press: { key: string; shiftKey: boolean; altKey: boolean }): EditorKey {
  if (press.key !== 'Enter') return null;
  return press.shiftKey || press.altKey ? 'lineBreak' : 'commit';
}

/** Each line break of a text, as one character, with the text it stands for ("\r\n", "\r" or "\n"). */
function breaksOf(text: string): { normalized: string; pieces: string[] } {
  const pieces = text.match(/\r\n|[\s\S]/g) ?? [];
  return { normalized: pieces.map((piece) => (piece === '\r\n' || piece === '\r' ? '\n' : piece)).join(''), pieces };
}

/**
 * The edited text with the original's own line breaks where the user left them. A multi-line
 * field reports every break as "\n"; the untouched start and end of the text keep their "\r\n"
 * or "\r", so that an edit changes only what was typed.
 */
export function withOriginalBreaks(original: string, edited: string): string {
  const { normalized, pieces } = breaksOf(original);
  if (normalized === edited) return original;
  let start = 0;
  while (start < normalized.length && start < edited.length && normalized[start] === edited[start]) start++;
  let end = 0;
  while (
    end < normalized.length - start &&
    end < edited.length - start &&
    normalized[normalized.length - 1 - end] === edited[edited.length - 1 - end]
  )
    end++;
  const head = pieces.slice(0, start).join('');
  const tail = end > 0 ? pieces.slice(pieces.length - end).join('') : '';
  return head + edited.slice(start, edited.length - end) + tail;
}
