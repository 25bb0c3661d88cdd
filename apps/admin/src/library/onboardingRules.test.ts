import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import type { OnboardingMember, SignDocument, Signature } from './onboardingRules';
import { lockedLine, onboardingRows, signStatus, swpApplies } from './onboardingRules';

const ZONE = 'America/Vancouver';

const orientation: SignDocument = {
  template_key: 'orientation',
  record_type: 'orientation',
  version: 3,
  title: 'Crew orientation',
  body: {},
};
const fall: SignDocument = {
  template_key: 'swp.fall',
  record_type: 'swp',
  version: 2,
  title: 'Fall protection',
  body: { required: true, trades: [] },
};
const framing: SignDocument = {
  template_key: 'swp.framing',
  record_type: 'swp',
  version: 1,
  title: 'Framing',
  body: { required: false, trades: [' Framer ', 'LABOURER'] },
};

const signed = (
  member: string,
  key: string,
  version: number,
  day = '2026-11-12T18:00:00Z',
): Signature => ({
  member_id: member,
  template_key: key,
  version,
  signed_at: day,
});

describe('the state of one document', () => {
  // Signed this year: the day shows without its year.
  beforeAll(() => {
    vi.useFakeTimers({ toFake: ['Date'] });
    vi.setSystemTime(new Date('2026-12-19T20:00:00Z'));
  });
  afterAll(() => {
    vi.useRealTimers();
  });

  it.each([
    ['nothing signed', [], 'to_sign', 'Not signed'],
    [
      'an older version',
      [signed('m', 'orientation', 1), signed('m', 'orientation', 2)],
      'new_version',
      'Signed v2 on Nov 12 — v3 to sign',
    ],
    ['the current version', [signed('m', 'orientation', 3)], 'signed', 'Signed v3 on Nov 12'],
    ['a higher one', [signed('m', 'orientation', 4)], 'signed', 'Signed v4 on Nov 12'],
    ['another document only', [signed('m', 'swp.fall', 3)], 'to_sign', 'Not signed'],
    [
      'at a time that is not one',
      [signed('m', 'orientation', 3, 'soon')],
      'signed',
      'Signed v3 on ',
    ],
    [
      "late in the evening, on the company's day",
      [signed('m', 'orientation', 3, '2026-11-13T06:30:00Z')],
      'signed',
      'Signed v3 on Nov 12',
    ],
  ])('%s', (_case, signatures, state, text) => {
    expect(signStatus(signatures, orientation, ZONE)).toEqual({ state, text });
  });
});

describe('who must sign an SWP', () => {
  it.each([
    ['labourer', true],
    ['  Labourer ', true],
    ['framer', true],
    ['Roofer', false],
    ['', false],
    ['   ', false],
  ])('a worker of trade %j: %s', (trade, applies) => {
    expect(swpApplies(framing.body, trade)).toBe(applies);
  });

  it('everyone signs a required one, with or without a trade', () => {
    expect(swpApplies(fall.body, '')).toBe(true);
  });
});

const member = (
  id: string,
  role = 'worker',
  worker_id: string | null = null,
  status = 'active',
): OnboardingMember => ({
  id,
  role,
  status,
  worker_id,
});

describe('the rows', () => {
  const members = [
    member('ava'),
    member('ben', 'foreman', 'w-ben'),
    member('cal', 'worker', 'w-cal'),
    member('dee'),
    member('eli', 'office'),
    member('fay', 'worker', null, 'removed'),
    member('gus'),
  ];
  const names = new Map([
    ['ava', 'Ava'],
    ['ben', 'Ben'],
    ['cal', 'Cal'],
    ['dee', 'Dee'],
    ['eli', 'Eli'],
    ['fay', 'Fay'],
  ]);
  const trades = new Map([
    ['w-ben', 'Framer'],
    ['w-cal', ' labourer '],
  ]);
  const signatures = [
    signed('ava', 'orientation', 3),
    signed('ava', 'swp.fall', 2),
    signed('ben', 'orientation', 2),
    signed('ben', 'swp.fall', 1),
    signed('cal', 'orientation', 3),
    signed('dee', 'orientation', 2),
    signed('dee', 'swp.fall', 2),
  ];

  it('lists active foremen and workers, who still has to sign first', () => {
    const rows = onboardingRows(
      members,
      names,
      trades,
      [framing, orientation, fall],
      signatures,
      ZONE,
    );
    expect(rows.map((row) => [row.name, row.orientation?.state, row.toSign])).toEqual([
      ['Person', 'to_sign', 2],
      ['Ben', 'new_version', 3],
      ['Dee', 'new_version', 1],
      ['Cal', 'signed', 2],
      ['Ava', 'signed', 0],
    ]);
    const ben = rows[1]!;
    expect([ben.role, ben.trade]).toEqual(['foreman', 'Framer']);
    expect(ben.swps.map((swp) => [swp.title, swp.status.state])).toEqual([
      ['Fall protection', 'new_version'],
      ['Framing', 'to_sign'],
    ]);
    // Only the one who never signed is locked; a newer version does not lock.
    expect(lockedLine(rows)).toEqual({
      tone: 'warning',
      text: '1 person has a locked phone until they sign the orientation.',
    });
  });

  it('without an orientation sorts by the SWPs to sign', () => {
    const rows = onboardingRows(members, names, trades, [fall, framing], signatures, ZONE);
    expect(rows.map((row) => [row.name, row.orientation, row.toSign])).toEqual([
      ['Ben', null, 2],
      ['Cal', null, 2],
      ['Person', null, 1],
      ['Ava', null, 0],
      ['Dee', null, 0],
    ]);
  });

  it('takes the first orientation by title when several are current', () => {
    const second = { ...orientation, template_key: 'orientation.b', title: 'A first', version: 1 };
    const rows = onboardingRows(
      [member('ava')],
      names,
      trades,
      [orientation, second],
      signatures,
      ZONE,
    );
    expect(rows[0]!.orientation).toEqual({ state: 'to_sign', text: 'Not signed' });
  });

  it.each([
    [0, 'ok', '✓ Every foreman and worker signed the orientation.'],
    [2, 'warning', '2 people have a locked phone until they sign the orientation.'],
  ] as const)('counts %i locked phones', (locked, tone, text) => {
    const rows = onboardingRows(
      Array.from({ length: locked }, (_, n) => member(`x${n}`)),
      names,
      trades,
      [orientation],
      [],
      ZONE,
    );
    expect(lockedLine(rows)).toEqual({ tone, text });
  });
});
