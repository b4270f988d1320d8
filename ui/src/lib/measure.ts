let canvas: CanvasRenderingContext2D | null | undefined;

/** The width of a text in a font, or null where the page cannot measure text. */
export function measureIn(font: string, text: string): number | null {
  canvas ??= document.createElement('canvas').getContext('2d');
  if (!canvas) return null;
  canvas.font = font;
  return canvas.measureText(text).width;
}
