import { dropIndexAt, isNoMove, moveTarget } from './columnOps';

export interface Box {
  left: number;
  top: number;
  width: number;
  height: number;
}

/**
 * The gesture that moves a column: a ghost of the header follows the pointer and a marker shows
 * the gap it would drop into, worked out from the header rectangles as they are drawn.
 */
export class ColumnDrag {
  col = $state<number | null>(null);
  dropIndex = $state<number | null>(null);
  ghost = $state.raw<(Box & { name: string }) | null>(null);
  marker = $state.raw<Omit<Box, 'width'> | null>(null);
  /** Whether dropping now would move the column. */
  readonly showsGap = $derived(this.col !== null && this.dropIndex !== null && !isNoMove(this.col, this.dropIndex));

  private stop: (() => void) | null = null;

  /**
   * Starts dragging column `col` from its header box. `headerRects` answers the headers' boxes in
   * column order; `drop` receives the move once the button is released over a new place.
   */
  start(col: number, header: Box, name: string, headerRects: () => DOMRect[], drop: (from: number, to: number) => void) {
    this.stop?.();
    this.col = col;
    this.dropIndex = null;
    this.ghost = { left: header.left, top: header.top - 4, width: header.width, height: header.height, name };
    this.marker = null;
    document.documentElement.classList.add('grabbing');
    const onMove = (event: MouseEvent) => this.move(event.clientX, headerRects());
    const onUp = () => this.end(drop);
    const onKey = (event: KeyboardEvent) => {
      if (event.key !== 'Escape') return;
      event.preventDefault();
      event.stopPropagation();
      this.end(null);
    };
    window.addEventListener('mousemove', onMove);
    window.addEventListener('mouseup', onUp);
    window.addEventListener('keydown', onKey, true);
    this.stop = () => {
      window.removeEventListener('mousemove', onMove);
      window.removeEventListener('mouseup', onUp);
      window.removeEventListener('keydown', onKey, true);
    };
  }

  private move(x: number, rects: DOMRect[]) {
    const index = dropIndexAt(x, rects.map((r) => r.left + r.width / 2));
    this.dropIndex = index;
    if (this.ghost) this.ghost = { ...this.ghost, left: x - this.ghost.width / 2 };
    if (this.col === null || isNoMove(this.col, index) || rects.length === 0) {
      this.marker = null;
      return;
    }
    const gap = index === rects.length ? rects[index - 1].right : rects[index].left;
    this.marker = { left: gap - 1.5, top: rects[0].top, height: rects[0].height };
  }

  private end(drop: ((from: number, to: number) => void) | null) {
    const from = this.col;
    const index = this.dropIndex;
    this.col = null;
    this.dropIndex = null;
    this.ghost = null;
    this.marker = null;
    document.documentElement.classList.remove('grabbing');
    this.stop?.();
    this.stop = null;
    if (!drop || from === null || index === null) return;
    const to = moveTarget(from, index);
    if (to !== null) drop(from, to);
  }
}
