// A chosen picture becomes the company logo here, in the page: checked,
// fitted into the top bar's box, optionally cleared of a white background
// and cut to its content, and encoded as a PNG small enough to store.

export const LOGO_TYPES = ['image/png', 'image/jpeg', 'image/webp'];
export const MAX_FILE_BYTES = 10_485_760;
export const BOX = { width: 960, height: 240 };
export const MIN_SIDE = 16;
export const MAX_PNG_BYTES = 286_720;
const TOLERANCE = 18;
const REACH = 60;
const OPAQUE_CORNER = 250;
const LIGHT_CORNER = 200;
const MARGIN = 2;
const VISIBLE_ALPHA = 8;
const SHRINK = 0.8;
const PNG_PREFIX = 'data:image/png;base64,';
const PNG_BASE64 = /^iVBORw0KGgo[A-Za-z0-9+/]*={0,2}$/;

export const CLEAR_OPTION = 'Make a white background clear';

export const LOGO_PROBLEMS = {
  type: 'Choose a PNG, JPG or WebP picture (SVG is not accepted).',
  big: 'That picture is too big (more than 10 MB). Choose a smaller one.',
  empty: 'That file is empty.',
  unreadable: 'That picture could not be opened. Try a PNG or JPG file.',
  small: 'That picture is too small (at least 16 px on each side).',
  noCanvas: 'This computer could not prepare the picture.',
  nothingLeft: `Nothing is left of that picture after clearing the white. Untick ${CLEAR_OPTION} and try again.`,
  smallAfterCut: 'That logo is too small after cutting the empty margins.',
  notPng: 'The picture could not be made into a PNG.',
  staysBig: 'That picture stays too big. Try a simpler logo.',
};

export interface Size {
  width: number;
  height: number;
}

/** The checks made before a file is read. */
export function fileProblem(file: { type: string; size: number }): string {
  if (!LOGO_TYPES.includes(file.type)) return LOGO_PROBLEMS.type;
  if (file.size > MAX_FILE_BYTES) return LOGO_PROBLEMS.big;
  if (file.size === 0) return LOGO_PROBLEMS.empty;
  return '';
}

/** A size made to fit a box, never larger; null when nothing or too little is left. */
export function fitSize(width: number, height: number, box: Size = BOX): Size | null {
  if (!(width > 0) || !(height > 0)) return null;
  const scale = Math.min(1, box.width / width, box.height / height);
  const fitted = { width: Math.round(width * scale), height: Math.round(height * scale) };
  return fitted.width < MIN_SIDE || fitted.height < MIN_SIDE ? null : fitted;
}

/** The next smaller size to try when the PNG is too big. */
export function shrunk(size: Size): Size | null {
  return fitSize(size.width, size.height, {
    width: Math.round(size.width * SHRINK),
    height: Math.round(size.height * SHRINK),
  });
}

/** A stored logo text: base64 of a PNG, nothing else. */
export function isPngBase64(text: string): boolean {
  return PNG_BASE64.test(text);
}

/** The bytes a base64 text decodes to. */
export function decodedBytes(base64: string): number {
  const padding = base64.endsWith('==') ? 2 : base64.endsWith('=') ? 1 : 0;
  return Math.floor((base64.length * 3) / 4) - padding;
}

/**
 * Clears the background joined to the border when the corners show a plain
 * light one, in place (RGBA pixels). Edge pixels get a soft ramp; white
 * inside the logo stays. Answers whether anything was cleared.
 */
export function clearBackground(pixels: Uint8ClampedArray, width: number, height: number): boolean {
  const corners = [0, width - 1, (height - 1) * width, height * width - 1].map((at) => at * 4);
  if (corners.some((at) => pixels[at + 3]! < OPAQUE_CORNER)) return false;
  const background = [0, 1, 2].map(
    (channel) => corners.reduce((sum, at) => sum + pixels[at + channel]!, 0) / corners.length,
  );
  if (background.some((value) => value < LIGHT_CORNER)) return false;
  const difference = (at: number) =>
    Math.max(
      Math.abs(pixels[at]! - background[0]!),
      Math.abs(pixels[at + 1]! - background[1]!),
      Math.abs(pixels[at + 2]! - background[2]!),
    );
  if (corners.some((at) => difference(at) > TOLERANCE)) return false;

  const visited = new Uint8Array(width * height);
  const queue: number[] = [];
  const visit = (x: number, y: number) => {
    const index = y * width + x;
    if (visited[index] || difference(index * 4) >= REACH) return;
    visited[index] = 1;
    queue.push(index);
  };
  for (let x = 0; x < width; x++) {
    visit(x, 0);
    visit(x, height - 1);
  }
  for (let y = 0; y < height; y++) {
    visit(0, y);
    visit(width - 1, y);
  }
  for (let next = 0; next < queue.length; next++) {
    const index = queue[next]!;
    const at = index * 4;
    const diff = difference(at);
    const alpha =
      diff <= TOLERANCE ? 0 : Math.round(((diff - TOLERANCE) / (REACH - TOLERANCE)) * 255);
    pixels[at + 3] = Math.min(pixels[at + 3]!, alpha);
    // An edge pixel is softened, but the background does not go on through it.
    if (diff > TOLERANCE) continue;
    const x = index % width;
    const y = (index - x) / width;
    if (x > 0) visit(x - 1, y);
    if (x < width - 1) visit(x + 1, y);
    if (y > 0) visit(x, y - 1);
    if (y < height - 1) visit(x, y + 1);
  }
  return true;
}

/** The smallest box around the visible pixels, widened by the margin; null when none is visible. */
export function contentBox(
  pixels: Uint8ClampedArray,
  width: number,
  height: number,
): { x: number; y: number; width: number; height: number } | null {
  let left = width;
  let top = height;
  let right = -1;
  let bottom = -1;
  for (let y = 0; y < height; y++) {
    for (let x = 0; x < width; x++) {
      if (pixels[(y * width + x) * 4 + 3]! <= VISIBLE_ALPHA) continue;
      if (x < left) left = x;
      if (x > right) right = x;
      if (y < top) top = y;
      if (y > bottom) bottom = y;
    }
  }
  if (right < 0) return null;
  const x = Math.max(0, left - MARGIN);
  const y = Math.max(0, top - MARGIN);
  return {
    x,
    y,
    width: Math.min(width - 1, right + MARGIN) - x + 1,
    height: Math.min(height - 1, bottom + MARGIN) - y + 1,
  };
}

class LogoProblem extends Error {}

type Source = CanvasImageSource & { width: number; height: number };

function canvasOf(size: Size): { canvas: HTMLCanvasElement; context: CanvasRenderingContext2D } {
  const canvas = document.createElement('canvas');
  canvas.width = size.width;
  canvas.height = size.height;
  const context = canvas.getContext('2d');
  if (!context) throw new LogoProblem(LOGO_PROBLEMS.noCanvas);
  context.imageSmoothingEnabled = true;
  context.imageSmoothingQuality = 'high';
  return { canvas, context };
}

function drawn(
  source: CanvasImageSource,
  size: Size,
  from?: { x: number; y: number; width: number; height: number },
) {
  const { canvas, context } = canvasOf(size);
  if (from)
    context.drawImage(
      source,
      from.x,
      from.y,
      from.width,
      from.height,
      0,
      0,
      size.width,
      size.height,
    );
  else context.drawImage(source, 0, 0, size.width, size.height);
  return { canvas, context };
}

async function decode(file: Blob): Promise<Source> {
  try {
    return await createImageBitmap(file);
  } catch {
    throw new LogoProblem(LOGO_PROBLEMS.unreadable);
  }
}

/**
 * Makes the logo's base64 PNG text from a chosen file, or fails with the
 * sentence for the person (an Error whose message is that sentence).
 */
export async function makeLogo(file: File, clear: boolean): Promise<string> {
  const problem = fileProblem(file);
  if (problem) throw new LogoProblem(problem);
  const image = await decode(file);
  let size = fitSize(image.width, image.height);
  if (!size) throw new LogoProblem(LOGO_PROBLEMS.small);
  let picture: HTMLCanvasElement = drawn(image, size).canvas;

  if (clear) {
    const { canvas, context } = drawn(image, size);
    const pixels = context.getImageData(0, 0, size.width, size.height);
    clearBackground(pixels.data, size.width, size.height);
    const box = contentBox(pixels.data, size.width, size.height);
    if (!box) throw new LogoProblem(LOGO_PROBLEMS.nothingLeft);
    context.putImageData(pixels, 0, 0);
    const cut = fitSize(box.width, box.height);
    if (!cut) throw new LogoProblem(LOGO_PROBLEMS.smallAfterCut);
    picture = drawn(canvas, cut, box).canvas;
    size = cut;
  }

  // Each smaller try starts from the fitted picture, not from the file.
  let attempt: Size | null = size;
  while (attempt) {
    const url = (attempt === size ? picture : drawn(picture, attempt).canvas).toDataURL(
      'image/png',
    );
    const base64 = url.startsWith(PNG_PREFIX) ? url.slice(PNG_PREFIX.length) : '';
    if (!isPngBase64(base64)) throw new LogoProblem(LOGO_PROBLEMS.notPng);
    if (decodedBytes(base64) <= MAX_PNG_BYTES) return base64;
    attempt = shrunk(attempt);
  }
  throw new LogoProblem(LOGO_PROBLEMS.staysBig);
}
