import { describe, expect, it, vi } from 'vitest';
import type { BackendClient } from '../core/api';
import type { FileSave } from '../core/bridge';
import { BROKE_OFF, exportCompany, exportFileName } from './companyExport';

function frame(type: string, payload: Uint8Array | string): Uint8Array {
  const bytes = typeof payload === 'string' ? new TextEncoder().encode(payload) : payload;
  const out = new Uint8Array(5 + bytes.length);
  out[0] = type.charCodeAt(0);
  new DataView(out.buffer).setUint32(1, bytes.length);
  out.set(bytes, 5);
  return out;
}

function clientSending(...pieces: Uint8Array[]) {
  const invokeStream = vi.fn(
    async (_name: string, _body: unknown, onPiece: (piece: Uint8Array) => Promise<void> | void) => {
      for (const piece of pieces) await onPiece(piece);
    },
  );
  return { client: { invokeStream } as unknown as BackendClient, invokeStream };
}

function recordingSave() {
  const written: number[] = [];
  const finish = vi.fn(async (keep: boolean) =>
    keep ? ({ how: 'saved', path: 'C:\\x.zip' } as const) : ({ how: 'cancelled' } as const),
  );
  const save: FileSave = {
    write: async (bytes) => {
      written.push(...bytes);
    },
    finish,
  };
  return { save, written, finish };
}

const COMPANY = 'a1000000-0000-4000-8000-000000000000';

describe('exporting the company', () => {
  it('keeps the file when the backend says it is whole, and reports how far it is', async () => {
    const { client, invokeStream } = clientSending(
      frame('P', '{"done":0,"total":4}'),
      frame('D', Uint8Array.of(1, 2, 3)),
      frame('P', '{"done":2,"total":4}'),
      frame('D', Uint8Array.of(4)),
      frame('F', '{"bytes":4}'),
    );
    const { save, written, finish } = recordingSave();
    const seen: number[] = [];
    const result = await exportCompany(client, COMPANY, save, (share) => seen.push(share));
    expect(result).toEqual({ how: 'saved', path: 'C:\\x.zip' });
    expect(invokeStream).toHaveBeenCalledWith(
      'export-company',
      { tenant_id: COMPANY },
      expect.any(Function),
    );
    expect(written).toEqual([1, 2, 3, 4]);
    expect(seen).toEqual([0, 0.5, 1]);
    expect(finish).toHaveBeenCalledTimes(1);
    expect(finish).toHaveBeenCalledWith(true);
  });

  it.each([
    [
      'a failure part-way',
      [
        frame('D', Uint8Array.of(1)),
        frame('E', '{"error":"The export stopped: a stored file could not be read."}'),
      ],
      'The export stopped: a stored file could not be read.',
    ],
    ['an answer that ends without its end', [frame('D', Uint8Array.of(1))], BROKE_OFF],
    [
      'an end that counts other bytes',
      [frame('D', Uint8Array.of(1)), frame('F', '{"bytes":2}')],
      BROKE_OFF,
    ],
    ['half a frame at the end', [frame('F', '{"bytes":0}'), Uint8Array.of(0x44, 0, 0)], BROKE_OFF],
  ])('throws away what was written after %s', async (_case, pieces, message) => {
    const { client } = clientSending(...pieces);
    const { save, finish } = recordingSave();
    await expect(exportCompany(client, COMPANY, save, () => undefined)).rejects.toThrow(message);
    expect(finish).toHaveBeenCalledWith(false);
    expect(finish).not.toHaveBeenCalledWith(true);
  });

  it('throws away what was written when the backend refuses or the line drops', async () => {
    const invokeStream = vi.fn(async () => {
      throw new Error('Failed to fetch');
    });
    const { save, finish } = recordingSave();
    await expect(
      exportCompany({ invokeStream } as unknown as BackendClient, COMPANY, save, () => undefined),
    ).rejects.toThrow('Failed to fetch');
    expect(finish).toHaveBeenCalledWith(false);
  });

  it('names the file after the company and its day', () => {
    expect(exportFileName(' Alder Ridge Builders ', '2026-12-19')).toBe(
      'Alder Ridge Builders data 2026-12-19',
    );
  });
});
