// Keys of the multi-line fields that edit cells and column names.

/** Puts a line break at the caret of a text field, as typing one would (the field reports an input). */
export function insertLineBreak(field: HTMLTextAreaElement): void {
  field.setRangeText('\n', field.selectionStart, field.selectionEnd, 'end');
  field.dispatchEvent(new Event('input', { bubbles: true }));
}

/**
 * Page keys move the caret to the start or the end of the text. A field too small to scroll
 * would otherwise hand them to the grid, which scrolls and takes the edited cell away.
 */
export function keepPageKey(event: KeyboardEvent): void {
  if (event.key !== 'PageUp' && event.key !== 'PageDown') return;
  event.preventDefault();
  const field = event.currentTarget as HTMLTextAreaElement;
  const at = event.key === 'PageUp' ? 0 : field.value.length;
  field.setSelectionRange(at, at);
}
