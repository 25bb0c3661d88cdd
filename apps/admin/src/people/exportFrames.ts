// The company export as the backend sends it: frames of a type byte, a
// 4-byte big-endian length and that many bytes. 'D' frames in order are the
// zip file; 'P' says how far it is, 'E' that it broke off, 'F' that it is
// whole. The pieces of the answer cut frames anywhere, so the reader keeps
// what it has of a frame until the rest arrives.

export type ExportFrame =
  | { type: 'data'; bytes: Uint8Array }
  | { type: 'progress'; done: number; total: number }
  | { type: 'failed'; message: string }
  | { type: 'end'; bytes: number };

export const BROKEN_ANSWER = 'The export came back damaged. Nothing was saved; try again.';

const decoder = new TextDecoder();

function jsonOf(bytes: Uint8Array): Record<string, unknown> {
  try {
    const value: unknown = JSON.parse(decoder.decode(bytes));
    if (value && typeof value === 'object' && !Array.isArray(value))
      return value as Record<string, unknown>;
  } catch {
    // Answered below as a broken answer.
  }
  throw new Error(BROKEN_ANSWER);
}

function count(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) && value >= 0 ? value : 0;
}

function frameOf(type: number, payload: Uint8Array): ExportFrame {
  switch (String.fromCharCode(type)) {
    case 'D':
      return { type: 'data', bytes: payload };
    case 'P': {
      const { done, total } = jsonOf(payload);
      return { type: 'progress', done: count(done), total: count(total) };
    }
    case 'E': {
      const { error } = jsonOf(payload);
      return {
        type: 'failed',
        message: typeof error === 'string' && error ? error : BROKEN_ANSWER,
      };
    }
    case 'F':
      return { type: 'end', bytes: count(jsonOf(payload).bytes) };
    default:
      throw new Error(BROKEN_ANSWER);
  }
}

export class FrameReader {
  private held = new Uint8Array(0);

  /** The frames that `piece` completes, in order. */
  push(piece: Uint8Array): ExportFrame[] {
    let buffer = piece;
    if (this.held.length > 0) {
      buffer = new Uint8Array(this.held.length + piece.length);
      buffer.set(this.held);
      buffer.set(piece, this.held.length);
    }
    const frames: ExportFrame[] = [];
    let at = 0;
    while (buffer.length - at >= 5) {
      const size = new DataView(buffer.buffer, buffer.byteOffset + at + 1, 4).getUint32(0);
      if (buffer.length - at - 5 < size) break;
      frames.push(frameOf(buffer[at] ?? 0, buffer.slice(at + 5, at + 5 + size)));
      at += 5 + size;
    }
    this.held = buffer.slice(at);
    return frames;
  }

  /** Whether part of a frame is still waiting for its rest. */
  get partial(): boolean {
    return this.held.length > 0;
  }
}
