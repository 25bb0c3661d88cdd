import { describe, expect, it } from 'vitest';
import { loadFieldData, PHOTO_BATCH } from './fieldData';
import { COMPANY, fieldBackend } from './testing/fieldBackend';

const FORM = 'f1000000-0000-4000-8000-000000000001';

const record = (id: string, over: object = {}) => ({
  id,
  record_type: 'flha',
  status: 'pending',
  payload: { task: 'Framing' },
  received_at: '2026-12-15T10:00:00+00:00',
  updated_at: '2026-12-15T10:00:00.123456+00:00',
  ...over,
});

const photo = (n: number, over: object = {}) => ({
  id: `f2000000-0000-4000-8000-${String(n).padStart(12, '0')}`,
  op_id: FORM,
  state: 'pending',
  created_at: '2026-12-15T10:00:00+00:00',
  updated_at: '2026-12-15T10:00:00+00:00',
  ...over,
});

function query(path: string): URLSearchParams {
  return new URLSearchParams(path.split('?')[1] ?? '');
}

describe('the photo read', () => {
  it('reads every waiting photo in batches past the first thousand', async () => {
    const waiting = Array.from({ length: PHOTO_BATCH + 5 }, (_, n) => photo(n + 1));
    const backend = await fieldBackend((table, path) => {
      if (table !== 'field_attachments') return { body: [] };
      const q = query(path);
      const after = q.get('id')?.replace('gt.', '') ?? '';
      return {
        body: waiting.filter((p) => p.id > after).slice(0, Number(q.get('limit'))),
      };
    });
    const data = await loadFieldData(backend.client, COMPANY);
    expect(data.attachments.filter((a) => a.state === 'pending')).toHaveLength(PHOTO_BATCH + 5);
    const reads = backend.requests.filter((r) => r.path.startsWith('/rest/v1/field_attachments?'));
    expect(reads.map((r) => query(r.path).get('id'))).toEqual([null, `gt.${waiting[999]!.id}`]);
  });
});

describe('the refresh', () => {
  it('reads only what changed since the last change it saw, and merges it in', async () => {
    let round = 0;
    const backend = await fieldBackend((table) => {
      if (round === 0) {
        if (table === 'field_records') return { body: [record(FORM)] };
        if (table === 'field_attachments') return { body: [photo(1), photo(2)] };
        return { body: [] };
      }
      // Photo 1 passed its check and a second form arrived with its photo.
      const second = 'f1000000-0000-4000-8000-000000000002';
      if (table === 'field_records') {
        return {
          body: [
            record(second, {
              received_at: '2026-12-15T10:05:00+00:00',
              updated_at: '2026-12-15T10:05:00+00:00',
            }),
          ],
        };
      }
      if (table === 'field_attachments') {
        return {
          body: [
            photo(1, { state: 'complete', updated_at: '2026-12-15T10:04:00+00:00' }),
            photo(3, { op_id: second, updated_at: '2026-12-15T10:05:00+00:00' }),
          ],
        };
      }
      return { body: [] };
    });
    const first = await loadFieldData(backend.client, COMPANY);
    expect(first.changedUpTo).toBe('2026-12-15T10:00:00.123456+00:00');

    round = 1;
    backend.requests.length = 0;
    const next = await loadFieldData(backend.client, COMPANY, first);
    const reads = Object.fromEntries(
      backend.requests.map((r) => [r.path.split('?')[0]!.replace('/rest/v1/', ''), query(r.path)]),
    );
    // A minute before the last change seen, in the backend's own clock.
    for (const table of ['field_records', 'field_attachments', 'field_quarantine']) {
      expect(reads[table]!.get('updated_at')).toBe('gte.2026-12-15T09:59:00.123Z');
    }
    expect(next.records.map((r) => r.id)).toEqual(['f1000000-0000-4000-8000-000000000002', FORM]);
    expect(next.attachments.map((a) => `${a.id.slice(-1)} ${a.state}`).sort()).toEqual([
      '1 complete',
      '2 pending',
      '3 pending',
    ]);
    expect(next.changedUpTo).toBe('2026-12-15T10:05:00+00:00');
  });

  it('starts again from the top when more changed than one refresh reads', async () => {
    let round = 0;
    const backend = await fieldBackend((table) => {
      if (table !== 'field_records') return { body: [] };
      if (round === 0) return { body: [record(FORM)] };
      return {
        body: Array.from({ length: 300 }, (_, n) =>
          record(`f1000000-0000-4000-8000-${String(n + 10).padStart(12, '0')}`),
        ),
      };
    });
    const first = await loadFieldData(backend.client, COMPANY);
    round = 1;
    backend.requests.length = 0;
    await loadFieldData(backend.client, COMPANY, first);
    const recordReads = backend.requests.filter((r) =>
      r.path.startsWith('/rest/v1/field_records?'),
    );
    expect(recordReads.map((r) => query(r.path).get('order'))).toEqual([
      'updated_at.asc,id.asc',
      'received_at.desc',
    ]);
  });
});
