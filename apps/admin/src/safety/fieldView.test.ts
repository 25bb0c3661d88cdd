import { describe, expect, it } from 'vitest';
import { timeStamp } from '../core/dates';
import type { FieldAttachment, FieldData, Membership } from './fieldData';
import {
  authorAccess,
  formPill,
  formTitle,
  heldInOrder,
  heldHazards,
  heldPhotos,
  isLate,
  personName,
  photoCount,
  photoProblem,
  projectName,
  shortFingerprint,
  waitingPhotos,
} from './fieldView';

const USER = 'a0000000-0000-4000-8000-000000000004';
const PROJECT = 'a3000000-0000-4000-8000-000000000001';
const profiles = [{ user_id: USER, member_id: 'm1', display_name: 'Wes Worker' }];
const projects = [{ id: PROJECT, name: 'Willoughby Duplex' }];

function photo(over: Partial<FieldAttachment>): FieldAttachment {
  return {
    id: 'p',
    op_id: 'form-1',
    author_id: USER,
    state: 'pending',
    size_bytes: 1,
    created_at: '2026-12-15T10:00:00Z',
    finalized_at: null,
    finalize_failures: 0,
    last_finalize_error: null,
    updated_at: null,
    ...over,
  };
}

describe('names shown for ids', () => {
  it.each([
    ['a person with a profile', personName(USER, profiles), 'Wes Worker'],
    [
      'a person without one',
      personName('e0000000-0000-4000-8000-000000000001', profiles),
      'person e0000000',
    ],
    [
      'a person whose profile has no name',
      personName(USER, [{ user_id: USER, member_id: null, display_name: '' }]),
      'person a0000000',
    ],
    ['a project by name', projectName(PROJECT, projects), 'Willoughby Duplex'],
    [
      'a project not loaded',
      projectName('b3000000-0000-4000-8000-000000000001', projects),
      'project b3000000',
    ],
    ['no project', projectName(null, projects), '—'],
    ['a fingerprint', shortFingerprint('0123456789abcdef0123456789abcdef'), '0123456789abcdef…'],
    ['no fingerprint', shortFingerprint(null), '—'],
  ])('%s', (_, shown, expected) => {
    expect(shown).toBe(expected);
  });
});

describe('form titles', () => {
  it.each([
    [{ task: 'Framing exterior walls' }, 'Framing exterior walls'],
    [{ task: '' }, 'Hazard assessment (FLHA)'],
    [{ task: '   ' }, 'Hazard assessment (FLHA)'],
    [{ task: 12 }, 'Hazard assessment (FLHA)'],
    [{}, 'Hazard assessment (FLHA)'],
    [null, 'Hazard assessment (FLHA)'],
  ])('payload %j is titled %s', (payload, title) => {
    expect(formTitle(payload)).toBe(title);
  });
});

describe('photo count and pill', () => {
  const three = [
    photo({ id: 'a', state: 'complete' }),
    photo({ id: 'b' }),
    photo({ id: 'c', finalize_failures: 2 }),
    photo({ id: 'd', op_id: 'other', state: 'complete' }),
  ];
  it.each([
    ['form-1', three, '1 of 3 checked'],
    ['other', three, '1 of 1 checked'],
    ['none-declared', three, '—'],
  ])('form %s shows %s', (form, attachments, shown) => {
    expect(photoCount(form, attachments)).toBe(shown);
  });
  it.each([
    ['complete', 'complete', 'ok'],
    ['pending', 'waiting for photos', 'wait'],
    ['', 'waiting for photos', 'wait'],
  ])('status %j shows the pill %s', (status, text, tone) => {
    expect(formPill(status)).toEqual({ text, tone });
  });
});

describe('waiting time and the late rule', () => {
  const loadedAt = new Date('2026-12-15T12:00:00Z');
  const ago = (minutes: number) => new Date(loadedAt.getTime() - minutes * 60_000).toISOString();
  it.each([
    [14, '14 min', false],
    [16, '16 min', true],
    [90, '2 h', true],
    [50 * 60, '2 days', true],
  ])('declared %i minutes before the load: %s, late %s', (minutes, waiting, late) => {
    const data = {
      records: [],
      attachments: [photo({ created_at: ago(minutes) })],
      profiles,
      loadedAt,
    } as unknown as FieldData;
    const [row] = waitingPhotos(data);
    expect(row).toMatchObject({ waiting, late });
  });

  it('is late only past 15 minutes exactly', () => {
    expect(isLate(ago(15), loadedAt)).toBe(false);
    expect(isLate(new Date(loadedAt.getTime() - 900_001).toISOString(), loadedAt)).toBe(true);
  });

  it('lists only waiting photos, oldest first, titled by their form or the default', () => {
    const data = {
      records: [{ id: 'form-1', payload: { task: 'Roofing' } }],
      attachments: [
        photo({ id: 'new', created_at: ago(1) }),
        photo({ id: 'done', state: 'complete', created_at: ago(60) }),
        photo({ id: 'old', op_id: 'unknown-form', created_at: ago(30) }),
      ],
      profiles,
      loadedAt,
    } as unknown as FieldData;
    expect(waitingPhotos(data).map((row) => [row.attachment.id, row.title, row.worker])).toEqual([
      ['old', 'Hazard assessment (FLHA)', 'Wes Worker'],
      ['new', 'Roofing', 'Wes Worker'],
    ]);
  });
});

describe('failure text', () => {
  it.each([
    [0, 'size mismatch', 'not arrived yet'],
    [null, null, 'not arrived yet'],
    [2, 'The fingerprint does not match.', 'failed check 2× (The fingerprint does not match.)'],
    [2, null, 'failed check 2×'],
    [1, '', 'failed check 1×'],
  ])('%s failures with error %j: %s', (failures, error, text) => {
    expect(photoProblem(photo({ finalize_failures: failures, last_finalize_error: error }))).toBe(
      text,
    );
  });
});

describe('held forms', () => {
  const member = (status: string, since: string | null): Membership => ({
    id: 'm',
    user_id: USER,
    role: 'worker',
    status,
    inactive_since: since,
  });
  it.each([
    ['access given back', [member('active', null)], '(access given back)'],
    ['no membership row', [], '(unknown since —)'],
  ])('an author with %s', (_, memberships, shown) => {
    expect(authorAccess(USER, memberships)).toBe(shown);
  });

  it('a removed author shows since when', () => {
    const since = '2026-12-14T16:30:00Z';
    expect(authorAccess(USER, [member('removed', since)])).toBe(
      `(removed since ${timeStamp(since)})`,
    );
  });

  it('reads hazards and the declared photos from what the phone froze', () => {
    const envelope = {
      payload: { hazards: ['Fall from height', 'Crane lifts'] },
      attachments: [{ id: 'x' }, { id: 'y' }],
    };
    expect(heldHazards(envelope)).toBe('Fall from height, Crane lifts');
    expect(heldPhotos(envelope)).toBe('2 declared (still on the worker’s phone)');
    expect(heldHazards({ payload: {} })).toBe('—');
    expect(heldPhotos({ attachments: [] })).toBe('none');
  });

  it('puts pending forms first, each group newest received first', () => {
    const held = [
      ['a', 'accepted', '2026-12-15T09:00:00Z'],
      ['b', 'pending', '2026-12-10T09:00:00Z'],
      ['c', 'rejected', '2026-12-16T09:00:00Z'],
      ['d', 'pending', '2026-12-12T09:00:00Z'],
    ].map(([id, review_status, received_at]) => ({ id, review_status, received_at }));
    expect(heldInOrder(held as never).map((form) => form.id)).toEqual(['d', 'b', 'c', 'a']);
  });
});
