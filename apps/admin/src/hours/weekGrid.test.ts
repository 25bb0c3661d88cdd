import { describe, expect, it } from 'vitest';
import {
  APPROVED_FOREMAN_TIP,
  APPROVED_TIP,
  cellLock,
  changesToSave,
  EXPORTED_TIP,
  otherProjectDays,
  startingProject,
  sundayOf,
  waitingProblems,
  type ClockIn,
  type HoursLine,
} from './weekGrid';

const line = (over: Partial<HoursLine>): HoursLine => ({
  id: 'l1',
  member_id: 'm1',
  project_id: 'p1',
  work_date: '2026-03-02',
  hours: 8,
  note: null,
  status: 'entered',
  source: 'foreman',
  export_id: null,
  ...over,
});

describe('the lock of a cell', () => {
  it.each([
    ['no line', undefined, 'foreman', { locked: false, line: '', tooltip: '' }],
    [
      'a waiting line shows its note',
      line({ note: 'Rain' }),
      'foreman',
      { locked: false, line: '', tooltip: 'Rain' },
    ],
    [
      'exported, for the office',
      line({ status: 'approved', export_id: 'x' }),
      'office',
      { locked: true, line: 'Exported', tooltip: EXPORTED_TIP },
    ],
    [
      'approved, for the owner',
      line({ status: 'approved' }),
      'owner',
      { locked: false, line: 'Approved', tooltip: APPROVED_TIP },
    ],
    [
      'approved, for a foreman',
      line({ status: 'approved' }),
      'foreman',
      { locked: true, line: 'Approved', tooltip: APPROVED_FOREMAN_TIP },
    ],
  ] as const)('%s', (_, given, role, expected) => {
    expect(cellLock(given, role)).toEqual(expected);
  });
});

describe('the changes of a save', () => {
  const days = ['2026-03-01', '2026-03-02'];
  const stored = new Map([['m1|2026-03-02', line({ hours: 8, note: 'Rain' })]]);
  const lineOf = (m: string, d: string) => stored.get(`${m}|${d}`);

  it('sends changed cells with the line note, and the stored values for Undo', () => {
    const texts: Record<string, string> = {
      'm1|2026-03-01': '7:30',
      'm1|2026-03-02': '',
      'm2|2026-03-02': '8',
    };
    const changes = changesToSave(
      'p1',
      ['m1', 'm2'],
      days,
      (m, d) => texts[`${m}|${d}`] ?? '',
      lineOf,
    );
    expect(changes.problem).toBe('');
    expect(changes.cells).toEqual([
      { member_id: 'm1', project_id: 'p1', work_date: '2026-03-01', hours: 7.5, note: null },
      { member_id: 'm1', project_id: 'p1', work_date: '2026-03-02', hours: 0, note: 'Rain' },
      { member_id: 'm2', project_id: 'p1', work_date: '2026-03-02', hours: 8, note: null },
    ]);
    expect(changes.previous.map((c) => c.hours)).toEqual([0, 8, 0]);
  });

  it('finds nothing when the texts match what is stored', () => {
    const changes = changesToSave(
      'p1',
      ['m1'],
      days,
      (m, d) => (d === '2026-03-02' ? '8.00' : ''),
      lineOf,
    );
    expect(changes.cells).toEqual([]);
  });

  it('stops at the first cell with a problem, naming its day', () => {
    const texts: Record<string, string> = { 'm1|2026-03-01': '9', 'm1|2026-03-02': '7:20' };
    const changes = changesToSave('p1', ['m1'], days, (m, d) => texts[`${m}|${d}`] ?? '', lineOf);
    expect(changes.problem).toBe(
      '2026-03-02: Use quarter hours: .25, .5 or .75 (15, 30 or 45 minutes).',
    );
    expect(changes.cells).toEqual([]);
  });
});

describe('days and problems of the week', () => {
  it.each([
    ['2026-03-04', '2026-03-01'],
    ['2026-03-01', '2026-03-01'],
    ['2026-01-03', '2025-12-28'],
  ])('the week of %s starts on %s', (day, sunday) => {
    expect(sundayOf(day)).toBe(sunday);
  });

  it('marks a day taken by another project only where this project has no line', () => {
    const taken = otherProjectDays(
      [line({ member_id: 'm1', work_date: '2026-03-03' })],
      [
        { member_id: 'm1', work_date: '2026-03-03', project_id: 'pA', source: 'office' },
        { member_id: 'm1', work_date: '2026-03-04', project_id: 'pA', source: 'office' },
        { member_id: 'm1', work_date: '2026-03-04', project_id: 'pB', source: 'office' },
      ],
    );
    expect([...taken]).toEqual([['m1|2026-03-04', 'pA']]);
  });

  it('drops a clock-in problem once the office or a foreman typed that day, on any project', () => {
    const clockIn = (id: string, member: string, day: string, problems: string[]): ClockIn => ({
      id,
      project_id: 'p1',
      subject_member_id: member,
      kind: 'in',
      punched_at: `${day}T15:00:00Z`,
      work_date: day,
      by_foreman: id === 'c3',
      problems,
      site_distance_m: 1260,
    });
    const items = waitingProblems(
      [
        clockIn('c1', 'm1', '2026-03-02', ['no_out']),
        clockIn('c2', 'm2', '2026-03-02', ['site_outside']),
        clockIn('c3', 'm1', '2026-03-01', ['device_clock', 'odd_code']),
        clockIn('c4', 'm1', '2026-03-03', ['no_out']),
      ],
      [
        { member_id: 'm1', work_date: '2026-03-02', source: 'office' },
        { member_id: 'm1', work_date: '2026-03-03', source: 'field' },
      ],
      (m) => (m === 'm1' ? 'Ana' : 'Bo'),
    );
    expect(items.map((i) => [i.clockIn.id, i.kind, i.texts, i.offSite])).toEqual([
      [
        'c3',
        'In (by foreman)',
        ['Phone clock ahead of the server by over 5 min', 'odd_code'],
        false,
      ],
      ['c2', 'In', ['Outside site (1.3 km)'], true],
      ['c4', 'In', ['Clocked in, no clock-out for over 16 h — not counted'], false],
    ]);
  });
});

describe('the starting project', () => {
  const projects = [
    { id: 'b', name: 'Birch', status: 'active' },
    { id: 'a', name: 'Alder', status: 'closed' },
    { id: 'c', name: 'Cedar', status: 'active' },
  ];
  it.each([
    [
      'my newest line wins',
      [
        { project_id: 'x', entered_by: 'u2' },
        { project_id: 'c', entered_by: 'me' },
      ],
      'c',
    ],
    ['else the newest line', [{ project_id: 'c', entered_by: 'u2' }], 'c'],
    [
      'a closed project is passed over for the first active by name',
      [{ project_id: 'a', entered_by: 'me' }],
      'b',
    ],
    ['no lines: the first active by name', [], 'b'],
  ])('%s', (_, recent, expected) => {
    expect(startingProject(projects, recent, 'me')).toBe(expected);
  });

  it('takes a closed project when nothing is active, and none without projects', () => {
    expect(startingProject([{ id: 'a', name: 'Alder', status: 'closed' }], [], 'me')).toBe('a');
    expect(startingProject([], [], 'me')).toBe('');
  });
});
