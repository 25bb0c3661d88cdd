import { describe, expect, it } from 'vitest';
import {
  clearBackground,
  contentBox,
  decodedBytes,
  fileProblem,
  fitSize,
  LOGO_PROBLEMS,
  shrunk,
} from './logoImage';

describe('file checks', () => {
  it.each([
    [{ type: 'image/svg+xml', size: 10 }, LOGO_PROBLEMS.type],
    [{ type: 'image/png', size: 10_485_761 }, LOGO_PROBLEMS.big],
    [{ type: 'image/jpeg', size: 10_485_760 }, ''],
    [{ type: 'image/webp', size: 0 }, LOGO_PROBLEMS.empty],
  ])('%j', (file, problem) => {
    expect(fileProblem(file)).toBe(problem);
  });
});

describe('fitting into the top bar box', () => {
  it.each([
    [3000, 1000, { width: 720, height: 240 }],
    [100, 10, null],
    [20, 20, { width: 20, height: 20 }],
    [0, 50, null],
    [960, 240, { width: 960, height: 240 }],
    [4000, 60, null],
  ])('%i × %i', (width, height, size) => {
    expect(fitSize(width, height)).toEqual(size);
  });

  it('shrinks by 0.8 a step until a side would drop below 16 px', () => {
    expect(shrunk({ width: 720, height: 240 })).toEqual({ width: 576, height: 192 });
    expect(shrunk({ width: 40, height: 20 })).toEqual({ width: 32, height: 16 });
    expect(shrunk({ width: 40, height: 19 })).toBeNull();
  });

  it.each([
    ['iVBORw0KGgo=', 8],
    ['iVBORw0KGgoAAA==', 10],
    ['iVBORw0KGgoAAAAA', 12],
  ])('%s decodes to %i bytes', (text, bytes) => {
    expect(decodedBytes(text)).toBe(bytes);
  });
});

/** A picture of one colour with an optional block of another. */
function picture(
  width: number,
  height: number,
  background: number[],
  block?: { x: number; y: number; w: number; h: number; colour: number[] },
): Uint8ClampedArray {
  const pixels = new Uint8ClampedArray(width * height * 4);
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const inBlock =
        block && x >= block.x && x < block.x + block.w && y >= block.y && y < block.y + block.h;
      pixels.set(inBlock ? block.colour : background, (y * width + x) * 4);
    }
  return pixels;
}

const alphaAt = (pixels: Uint8ClampedArray, width: number, x: number, y: number) =>
  pixels[(y * width + x) * 4 + 3];

describe('clearing a white background', () => {
  it.each([
    ['light grey', [230, 230, 230, 255], true],
    ['white', [255, 255, 255, 255], true],
    ['mid grey', [150, 150, 150, 255], false],
    ['transparent corners', [255, 255, 255, 0], false],
  ])('%s is cleared: %s', (_name, colour, cleared) => {
    const pixels = picture(30, 20, colour, { x: 10, y: 5, w: 5, h: 5, colour: [0, 0, 0, 255] });
    expect(clearBackground(pixels, 30, 20)).toBe(cleared);
    expect(alphaAt(pixels, 30, 0, 0)).toBe(cleared ? 0 : colour[3]);
    expect(alphaAt(pixels, 30, 12, 7)).toBe(255);
  });

  it('leaves corners far from their average alone', () => {
    const pixels = picture(20, 20, [230, 230, 230, 255]);
    for (const [x, y, v] of [
      [0, 0, 210],
      [19, 0, 210],
      [0, 19, 250],
      [19, 19, 250],
    ] as const)
      pixels.set([v, v, v, 255], (y * 20 + x) * 4);
    expect(clearBackground(pixels, 20, 20)).toBe(false);
  });

  it('keeps white inside the logo, softens edges, and crops to the content plus 2 px', () => {
    // A black ring with white inside it, and one grey edge pixel beside it.
    const width = 40;
    const pixels = picture(width, 20, [255, 255, 255, 255], {
      x: 10,
      y: 5,
      w: 10,
      h: 8,
      colour: [0, 0, 0, 255],
    });
    for (let y = 7; y < 11; y++)
      for (let x = 12; x < 18; x++) pixels.set([255, 255, 255, 255], (y * width + x) * 4);
    pixels.set([225, 225, 225, 255], (8 * width + 9) * 4);
    clearBackground(pixels, width, 20);
    expect(alphaAt(pixels, width, 14, 8)).toBe(255);
    expect(alphaAt(pixels, width, 9, 8)).toBe(Math.round(((30 - 18) / 42) * 255));
    expect(contentBox(pixels, width, 20)).toEqual({ x: 7, y: 3, width: 15, height: 12 });
  });

  it('finds nothing in a picture that was all white', () => {
    const pixels = picture(20, 20, [255, 255, 255, 255]);
    clearBackground(pixels, 20, 20);
    expect(contentBox(pixels, 20, 20)).toBeNull();
  });

  it('keeps the widened box inside the picture', () => {
    const pixels = picture(20, 20, [0, 0, 0, 0], {
      x: 0,
      y: 1,
      w: 3,
      h: 3,
      colour: [0, 0, 0, 255],
    });
    expect(contentBox(pixels, 20, 20)).toEqual({ x: 0, y: 0, width: 5, height: 6 });
  });
});
