import { describe, expect, it } from 'vitest';
import { BROKEN_ANSWER, FrameReader } from './exportFrames';

function frame(type: string, payload: Uint8Array | string): Uint8Array {
  const bytes = typeof payload === 'string' ? new TextEncoder().encode(payload) : payload;
  const out = new Uint8Array(5 + bytes.length);
  out[0] = type.charCodeAt(0);
  new DataView(out.buffer).setUint32(1, bytes.length);
  out.set(bytes, 5);
  return out;
}

function joined(...parts: Uint8Array[]): Uint8Array {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let at = 0;
  for (const p of parts) {
    out.set(p, at);
    at += p.length;
  }
  return out;
}

const answer = joined(
  frame('P', '{"done":0,"total":10}'),
  frame('D', Uint8Array.of(0x50, 0x4b, 3, 4)),
  frame('D', Uint8Array.of(0xff)),
  frame('P', '{"done":10,"total":10}'),
  frame('F', '{"bytes":5}'),
);

describe('reading the export answer', () => {
  it('gives the same frames wherever the answer is cut', () => {
    const whole = new FrameReader().push(answer);
    expect(whole.map((f) => f.type)).toEqual(['progress', 'data', 'data', 'progress', 'end']);
    for (let cut = 1; cut < answer.length; cut++) {
      const reader = new FrameReader();
      const frames = [...reader.push(answer.slice(0, cut)), ...reader.push(answer.slice(cut))];
      expect(frames).toEqual(whole);
      expect(reader.partial).toBe(false);
    }
  });

  it('says a frame is still partial at the end of a cut-off answer', () => {
    const reader = new FrameReader();
    reader.push(answer.slice(0, 12));
    expect(reader.partial).toBe(true);
  });

  it.each([
    [
      'a failure part-way',
      frame('E', '{"error":"The export stopped: the database answered 57014."}'),
      {
        type: 'failed',
        message: 'The export stopped: the database answered 57014.',
      },
    ],
    [
      'progress with odd numbers',
      frame('P', '{"done":-3,"total":"x"}'),
      { type: 'progress', done: 0, total: 0 },
    ],
  ])('%s', (_case, bytes, expected) => {
    expect(new FrameReader().push(bytes)).toEqual([expected]);
  });

  it.each([
    ['an unknown frame', frame('X', 'hi')],
    ['progress that is not JSON', frame('P', 'nope')],
  ])('refuses %s', (_case, bytes) => {
    expect(() => new FrameReader().push(bytes)).toThrow(BROKEN_ANSWER);
  });
});
