import { describe, expect, it } from 'vitest';
import type { Notice, NoticeDraft } from './noticeRules';
import {
  countedNotices,
  endOfDay,
  listedNotices,
  listTime,
  noticeProblem,
  noticeStatus,
  postedMessage,
  readPill,
  REMINDER_TIMES,
  reminderTime,
  twelveHour,
} from './noticeRules';

const BC = 'America/Vancouver';

const notice = (over: Partial<Notice> = {}): Notice => ({
  id: 'n',
  title: 'Ice on the decks',
  body: 'Salt first.',
  category: 'safety',
  pinned: false,
  expires_at: null,
  push_requested: true,
  created_by: null,
  created_at: '2026-12-10T17:00:00Z',
  withdrawn_at: null,
  ...over,
});

describe('a notice status', () => {
  const now = new Date('2026-12-18T20:00:00Z');
  it.each([
    ['no end, not withdrawn', {}, 'live'],
    ['an end a minute ahead', { expires_at: '2026-12-18T20:01:00Z' }, 'live'],
    ['an end a minute ago', { expires_at: '2026-12-18T19:59:00Z' }, 'expired'],
    ['an end at this very moment', { expires_at: '2026-12-18T20:00:00Z' }, 'expired'],
    [
      'withdrawn before its end',
      { withdrawn_at: '2026-12-12T00:00:00Z', expires_at: '2027-01-01T00:00:00Z' },
      'withdrawn',
    ],
    [
      'withdrawn after it ended',
      { withdrawn_at: '2026-12-18T19:00:00Z', expires_at: '2026-12-12T00:00:00Z' },
      'withdrawn',
    ],
  ] as const)('%s: %s', (_why, over, expected) => {
    expect(noticeStatus(notice(over), now)).toBe(expected);
  });

  it('is as of the moment given: a notice that ends after the last load still shows on phones', () => {
    const ending = notice({ expires_at: '2026-12-18T20:01:00Z' });
    expect(noticeStatus(ending, now)).toBe('live');
    expect(noticeStatus(ending, new Date('2026-12-18T20:02:00Z'))).toBe('expired');
  });
});

describe('the list', () => {
  const now = new Date('2026-12-18T20:00:00Z');
  const list = [
    notice({ id: 'old-live', created_at: '2026-12-01T00:00:00Z' }),
    notice({ id: 'ended', created_at: '2026-12-17T00:00:00Z', expires_at: '2026-12-18T00:00:00Z' }),
    notice({ id: 'pinned-old', pinned: true, created_at: '2026-11-01T00:00:00Z' }),
    notice({ id: 'new-live', created_at: '2026-12-16T00:00:00Z' }),
    notice({
      id: 'withdrawn-pinned',
      pinned: true,
      created_at: '2026-12-18T00:00:00Z',
      withdrawn_at: '2026-12-18T01:00:00Z',
    }),
    notice({ id: 'pinned-new', pinned: true, created_at: '2026-12-15T00:00:00Z' }),
  ];

  it.each([
    ['live', ['pinned-new', 'pinned-old', 'new-live', 'old-live']],
    ['past', ['withdrawn-pinned', 'ended']],
    ['all', ['pinned-new', 'pinned-old', 'new-live', 'old-live', 'withdrawn-pinned', 'ended']],
  ] as const)(
    '%s: live and pinned first, then live, then the rest, newest first in each',
    (filter, ids) => {
      expect(listedNotices(list, filter, now).map((n) => n.id)).toEqual(ids);
    },
  );

  it('asks for the read counts of the 20 newest live safety notices only', () => {
    const many = Array.from({ length: 25 }, (_, i) =>
      notice({ id: `s${i}`, created_at: new Date(Date.UTC(2026, 10, 1 + i)).toISOString() }),
    );
    const mixed = [
      ...many,
      notice({ id: 'general', category: 'general', created_at: '2026-12-17T00:00:00Z' }),
    ];
    const counted = countedNotices(mixed, now).map((n) => n.id);
    expect(counted).toHaveLength(20);
    expect(counted[0]).toBe('s24');
    expect(counted).not.toContain('s4');
    expect(counted).not.toContain('general');
  });

  it.each([
    [12, 12, 'Read 12 of 12', 'ok'],
    [11, 12, 'Read 11 of 12', 'wait'],
    [0, 0, 'Read 0 of 0', 'wait'],
  ])('read %i of %i: %s in tone %s', (read, total, text, tone) => {
    expect(readPill(read, total)).toEqual({ text, tone });
  });
});

describe('times', () => {
  // Winter 2025 in BC: 8 hours behind UTC.
  const now = new Date('2025-12-18T20:00:00Z');
  it.each([
    ['this year, afternoon in BC', '2025-12-18T22:05:00Z', 'Dec 18, 2:05 p.m.'],
    ['last year', '2024-12-18T22:05:00Z', 'Dec 18, 2024, 2:05 p.m.'],
    [
      "New Year's Eve in BC, already next year in UTC",
      '2026-01-01T07:59:00Z',
      'Dec 31, 11:59 p.m.',
    ],
    ['nothing', null, '—'],
  ])('%s', (_why, value, expected) => {
    expect(listTime(value, BC, now)).toBe(expected);
  });

  it.each([
    ['00:00', '12:00 AM'],
    ['05:00', '5:00 AM'],
    ['07:15', '7:15 AM'],
    ['09:45', '9:45 AM'],
    ['12:05', '12:05 PM'],
    ['13:30', '1:30 PM'],
  ])('%s in 12-hour form is %s', (hhmm, shown) => {
    expect(twelveHour(hhmm)).toBe(shown);
  });

  it('offers the 58 reminder times from 5:00 AM to 9:45 AM in steps of five minutes', () => {
    expect(REMINDER_TIMES).toHaveLength(58);
    expect([REMINDER_TIMES[0], REMINDER_TIMES[1], REMINDER_TIMES[57]]).toEqual([
      '05:00',
      '05:05',
      '09:45',
    ]);
  });

  it.each([
    ['06:45:00', '06:45'],
    ['09:45', '09:45'],
    ['10:00:00', '07:15'],
    ['06:07:00', '07:15'],
    [undefined, '07:15'],
  ])('a stored %s shows as %s', (stored, shown) => {
    expect(reminderTime(stored)).toBe(shown);
  });
});

describe('the new notice checks', () => {
  const draft = (over: Partial<NoticeDraft> = {}): NoticeDraft => ({
    title: 'Crane lift',
    body: 'Stay out from under the boom.',
    category: 'safety',
    endDate: '',
    pinned: false,
    sendPush: true,
    ...over,
  });
  // 2026-07-10 in BC (UTC-7 in summer) at a wall time.
  const at = (hhmm: string) => new Date(`2026-07-10T${hhmm}:00-07:00`);
  const today = '2026-07-10';

  it.each([
    ['a title of spaces', { title: '   ' }, at('09:00'), 'Write a title.'],
    [
      '201 characters',
      { title: 'é'.repeat(201) },
      at('09:00'),
      'The title is too long (200 characters at most).',
    ],
    ['200 characters and spaces', { title: ` ${'é'.repeat(200)} ` }, at('09:00'), ''],
    ['the title first', { title: '', body: '' }, at('09:00'), 'Write a title.'],
    ['a text of white space', { body: '\n\t ' }, at('09:00'), 'Write the notice text.'],
    [
      '4001 characters',
      { body: 'x'.repeat(4001) },
      at('09:00'),
      'The text is too long (4000 characters at most).',
    ],
    ['an emoji counts once', { body: '🦺'.repeat(4000) }, at('09:00'), ''],
    [
      'a day that does not exist',
      { endDate: '2025-02-30' },
      at('09:00'),
      'The end date is not a real date.',
    ],
    ['yesterday', { endDate: '2026-07-09' }, at('09:00'), 'The end date must be today or later.'],
    ['today at 23:45', { endDate: today }, at('23:45'), ''],
    [
      'today at 23:49, exactly ten minutes before the end',
      { endDate: today },
      at('23:49'),
      'The end date must be today or later.',
    ],
    ['today at 23:50', { endDate: today }, at('23:50'), 'The end date must be today or later.'],
    ['a year from today', { endDate: '2027-07-10' }, at('09:00'), ''],
    [
      'a year and a day',
      { endDate: '2027-07-11' },
      at('09:00'),
      'The end date can be at most one year from today.',
    ],
    ['no end', { endDate: '' }, at('23:59'), ''],
  ])('%s', (_why, over, now, expected) => {
    expect(noticeProblem(draft(over), now, BC, today)).toBe(expected);
  });

  it.each([
    ['a summer day in BC', '2026-07-10', BC, '2026-07-11T06:59:00.000Z'],
    ['a winter day in BC', '2025-12-18', BC, '2025-12-19T07:59:00.000Z'],
    ['the day the clocks go forward', '2026-03-08', BC, '2026-03-09T06:59:00.000Z'],
    ['in Toronto', '2026-12-18', 'America/Toronto', '2026-12-19T04:59:00.000Z'],
  ])('a notice shown until %s ends at 23:59 there', (_why, date, zone, iso) => {
    expect(endOfDay(date, zone)).toBe(iso);
  });

  it.each([
    [
      true,
      12,
      'Posted "Crane lift". Phones show it at their next sync. Alert sent to 12 crew members (phones with Office alerts on).',
    ],
    [
      true,
      1,
      'Posted "Crane lift". Phones show it at their next sync. Alert sent to 1 crew member (phones with Office alerts on).',
    ],
    [
      true,
      0,
      'Posted "Crane lift". Phones show it at their next sync. No active foreman or worker to alert yet.',
    ],
    [false, 0, 'Posted "Crane lift". Phones show it at their next sync. No alert was sent.'],
  ])('after a post with an alert %s and %i alerted', (push, crew, message) => {
    expect(postedMessage('Crane lift', push, crew)).toBe(message);
  });
});
