// A signature as the phone sent it. A drawn one becomes path data in an SVG
// that the page builds itself, so its strokes are taken only when they are
// made of path commands and numbers: anything else in them (a letter, a
// quote, a tag) could change what the drawing does, and it is shown as the
// typed name instead.
import { isObject } from './safetyRecord';

export type Signature =
  | { kind: 'typed'; name: string }
  | { kind: 'drawn'; name: string; width: number; height: number; strokes: string[] };

const SIZE_MAX = 10_000;
const STROKE_MAX = 20_000;
const PATH_DATA = /^[MLHVCSQTZmlhvcsqtz0-9.,\- \t\n\r]+$/;

function dimension(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) && value > 0 && value <= SIZE_MAX
    ? value
    : null;
}

function strokesOf(value: unknown): string[] | null {
  if (!Array.isArray(value) || value.length === 0) return null;
  for (const stroke of value) {
    if (typeof stroke !== 'string' || stroke.length > STROKE_MAX || !PATH_DATA.test(stroke)) {
      return null;
    }
  }
  return value as string[];
}

/** The signature to show, or null when it is missing (no name, or a kind the page does not know). */
export function readSignature(value: unknown): Signature | null {
  if (!isObject(value) || typeof value.name !== 'string') return null;
  const name = value.name.trim();
  if (name === '') return null;
  if (value.kind === 'typed') return { kind: 'typed', name };
  if (value.kind !== 'drawn') return null;
  const width = dimension(value.width);
  const height = dimension(value.height);
  const strokes = strokesOf(value.strokes);
  if (width === null || height === null || strokes === null) return { kind: 'typed', name };
  return { kind: 'drawn', name, width, height, strokes };
}
