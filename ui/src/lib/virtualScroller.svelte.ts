import { columnScrollTarget, rowScrollTarget } from './columns';
import { drawnWindow, ROW_HEIGHT, scrollMap } from './rowWindow';

/** How far one arrow key scrolls, as the browser does for a focused scroll container. */
const LINE_STEP = 40;

/** Targets whose keys are their own: text typed there never scrolls the grid. */
function isEditable(target: EventTarget | null): boolean {
  return target instanceof HTMLElement && (target.isContentEditable || target.matches('input, textarea, select'));
}

/**
 * The grid's vertical scrolling over the rows of the view: the scroll position on the full
 * height of the rows ("virtual") and the container's own ("real"), which differ once the body is
 * compressed (see rowWindow.ts), and the rows to draw for them. The container is handed in.
 */
export class VirtualScroller {
  realTop = $state(0);
  virtualTop = $state(0);
  viewportHeight = $state(600);
  private element: HTMLElement | null = null;
  // The real scroll top the page itself set last; its scroll event must not remap the position.
  private ownRealTop: number | null = null;
  private readonly count: () => number;
  private readonly headerHeight: () => number;
  readonly map = $derived.by(() => scrollMap(this.count(), this.viewportHeight));
  readonly window = $derived.by(() =>
    drawnWindow(this.count(), this.virtualTop, this.realTop, this.viewportHeight, this.map.bodyHeight),
  );

  /** `count` answers the number of rows in the view; `headerHeight` the drawn header row's height. */
  constructor(count: () => number, headerHeight: () => number) {
    this.count = count;
    this.headerHeight = headerHeight;
  }

  private get compressed(): boolean {
    return this.map.bodyHeight < this.map.fullHeight;
  }

  /** Takes over the container's wheel and page keys; answers the function that lets go. */
  attach(element: HTMLElement): () => void {
    this.element = element;
    const wheel = (event: WheelEvent) => this.onWheel(event);
    // On the window, after the page's own handlers: a key a cell or an editor took is left alone.
    const key = (event: KeyboardEvent) => this.onKeydown(event);
    element.addEventListener('wheel', wheel, { passive: false });
    window.addEventListener('keydown', key);
    return () => {
      element.removeEventListener('wheel', wheel);
      window.removeEventListener('keydown', key);
      this.element = null;
    };
  }

  /** The container scrolled: by the user (the position is mapped) or by the page itself. */
  onScroll() {
    if (!this.element) return;
    const top = this.element.scrollTop;
    if (this.ownRealTop === null || Math.abs(top - this.ownRealTop) >= 1) this.virtualTop = this.map.toVirtual(top);
    this.ownRealTop = null;
    this.realTop = top;
    this.measure();
  }

  measure() {
    if (this.element && this.element.clientHeight !== this.viewportHeight) this.viewportHeight = this.element.clientHeight;
  }

  /** Scrolls to a position on the full height, which may differ from the container's own. */
  scrollTo(top: number) {
    const element = this.element;
    if (!element) return;
    const maxReal = element.scrollHeight - element.clientHeight;
    const target = Math.max(0, Math.min(top, this.map.toVirtual(maxReal)));
    const real = Math.min(maxReal, this.map.toReal(target));
    this.virtualTop = target;
    this.realTop = real;
    this.ownRealTop = real;
    element.scrollTop = real;
  }

  scrollToBottom() {
    this.measure();
    this.scrollTo(this.map.fullHeight);
  }

  scrollByRows(rows: number) {
    this.scrollTo(this.virtualTop + rows * ROW_HEIGHT);
  }

  /** How many whole rows the view shows below the header. */
  pageRows(): number {
    return Math.floor(this.bodyHeight() / ROW_HEIGHT);
  }

  scrollRowIntoView(row: number) {
    const target = rowScrollTarget(row, ROW_HEIGHT, this.virtualTop, this.headerHeight(), this.viewportHeight);
    if (target !== null) this.scrollTo(target);
  }

  scrollColumnIntoView(col: number, widths: number[], numbersWidth: number) {
    const element = this.element;
    if (!element) return;
    const target = columnScrollTarget(col, widths, element.scrollLeft, element.clientWidth, numbersWidth);
    if (target !== null) element.scrollLeft = target;
  }

  // In a compressed body one real pixel spans many rows; wheel steps and page keys keep their
  // usual distance on the full height instead of being multiplied by the compression.
  private onWheel(event: WheelEvent) {
    if (!this.compressed || event.ctrlKey || Math.abs(event.deltaY) <= Math.abs(event.deltaX)) return;
    event.preventDefault();
    const unit =
      event.deltaMode === WheelEvent.DOM_DELTA_LINE ? ROW_HEIGHT : event.deltaMode === WheelEvent.DOM_DELTA_PAGE ? this.viewportHeight : 1;
    this.scrollTo(this.virtualTop + event.deltaY * unit);
  }

  private onKeydown(event: KeyboardEvent) {
    const element = this.element;
    if (!element || !this.compressed || event.defaultPrevented || isEditable(event.target)) return;
    if (!(event.target instanceof Node) || !element.contains(event.target)) return;
    const step = this.keyStep(event.key);
    if (step === null) return;
    event.preventDefault();
    this.scrollTo(this.virtualTop + step);
  }

  private bodyHeight(): number {
    return this.viewportHeight - this.headerHeight();
  }

  /** The distance the browser itself scrolls a focused container for a key, or null. */
  private keyStep(key: string): number | null {
    const page = Math.max(ROW_HEIGHT, this.bodyHeight());
    const steps: Record<string, number> = { PageDown: page, PageUp: -page, ArrowDown: LINE_STEP, ArrowUp: -LINE_STEP };
    return steps[key] ?? null;
  }
}
