import { describe, expect, it } from 'vitest';
import type { BackendClient } from '../../core/api';
import { addDays } from '../../hours/payPeriod';
import { goalProgress, GOAL_FORMAT, GOAL_RANGE, PACE_TEXT, parseGoal } from './monthlyGoal';
import { INCOMPLETE, loadAllRows, TOO_MANY } from './pagedLoader';
import { bucketsOf, crewWeeks, customProblem, rangeLabel, rangeOf } from './trendRanges';
import {
  axisMaximum,
  bcDate,
  CHANGED,
  chartValue,
  INVALID,
  sumIntoBuckets,
  TOO_LARGE,
} from './trendSums';

const pay = { start: '2026-12-06', end: '2026-12-19' };

describe('the range of a period choice', () => {
  it.each([
    [{ kind: 'today' }, '2026-12-16', '2026-12-16'],
    [{ kind: 'week' }, '2026-12-14', '2026-12-16'],
    [{ kind: 'month' }, '2026-12-01', '2026-12-16'],
    [{ kind: 'pay' }, '2026-12-06', '2026-12-16'],
    [{ kind: 'custom', start: '2026-11-01', end: '2026-12-31' }, '2026-11-01', '2026-12-16'],
    [{ kind: 'custom', start: '2026-12-20', end: '2026-12-01' }, '2026-12-06', '2026-12-16'],
  ] as const)('%o on Wednesday 2026-12-16 is %s to %s', (choice, start, end) => {
    expect(rangeOf(choice, '2026-12-16', pay)).toEqual({ start, end });
  });

  it.each([
    ['2026-02-30', '2026-03-01', 'Choose a start and an end date.'],
    ['2026-03-02', '2026-03-01', 'The end date is before the start date.'],
    ['2026-12-17', '2026-12-18', 'The start date is in the future.'],
    ['2023-12-10', '2026-12-16', 'Choose at most 3 years.'],
    ['2023-12-12', '2026-12-16', ''],
  ])('picked dates %s to %s: "%s"', (start, end, problem) => {
    expect(customProblem(start, end, '2026-12-16')).toBe(problem);
  });

  it.each([
    [{ start: '2026-12-16', end: '2026-12-16' }, 'Today'],
    [{ start: '2026-12-09', end: '2026-12-09' }, 'Dec 9'],
    [{ start: '2026-12-06', end: '2026-12-16' }, 'Dec 6 – 16'],
    [{ start: '2026-11-29', end: '2026-12-12' }, 'Nov 29 – Dec 12'],
    [{ start: '2025-12-28', end: '2026-01-10' }, 'Dec 28, 2025 – Jan 10, 2026'],
  ])('labels %o "%s"', (range, label) => {
    expect(rangeLabel(range, '2026-12-16')).toBe(label);
  });
});

describe('buckets of the measure chart', () => {
  const span = (days: number) => ({ start: addDays('2026-12-16', 1 - days), end: '2026-12-16' });

  it('widens one day to the seven days ending on it, only that day in range', () => {
    const { unit, widened, buckets } = bucketsOf(span(1));
    expect({ unit, widened, count: buckets.length }).toEqual({
      unit: 'day',
      widened: true,
      count: 7,
    });
    expect(buckets.filter((b) => b.inRange).map((b) => b.start)).toEqual(['2026-12-16']);
    expect(buckets[0]).toMatchObject({ start: '2026-12-10', label: '10', long: 'Dec 10, 2026' });
  });

  it.each([
    [62, 'day', 62],
    [63, 'week', 10],
    [182, 'week', 27],
    [183, 'month', 7],
  ])('%i days give %s buckets (%i)', (days, unit, count) => {
    const result = bucketsOf(span(days));
    expect(result.unit).toBe(unit);
    expect(result.buckets).toHaveLength(count);
    expect(result.buckets[0]!.start).toBe(span(days).start);
    expect(result.buckets.at(-1)!.end).toBe('2026-12-16');
  });

  it('clips weeks and months to the range and names them by their Monday and month', () => {
    const weeks = bucketsOf({ start: '2026-10-14', end: '2026-12-16' }).buckets;
    expect(weeks[0]).toMatchObject({
      start: '2026-10-14',
      end: '2026-10-18',
      label: 'Oct 12',
      long: 'Week of Oct 12, 2026',
    });
    const months = bucketsOf({ start: '2026-01-20', end: '2026-12-16' }).buckets;
    expect(months[0]).toMatchObject({
      start: '2026-01-20',
      end: '2026-01-31',
      label: 'Jan',
      long: 'January 2026',
    });
    expect(months.at(-1)).toMatchObject({ start: '2026-12-01', end: '2026-12-16' });
  });
});

describe('weeks of the crew hours chart', () => {
  it.each([
    [{ start: '2026-12-16', end: '2026-12-16' }, 8, 1],
    [{ start: '2026-09-01', end: '2026-12-16' }, 16, 16],
    [{ start: '2025-01-01', end: '2026-12-16' }, 26, 26],
  ])('%o shows %i whole weeks, %i of them in range', (range, count, inRange) => {
    const weeks = crewWeeks(range);
    expect(weeks).toHaveLength(count);
    expect(weeks.filter((week) => week.inRange)).toHaveLength(inRange);
    expect(weeks.at(-1)).toMatchObject({
      start: '2026-12-14',
      end: '2026-12-20',
      label: '14',
      long: 'Week of Dec 14',
    });
  });
});

/** A client whose `select` answers the given pages in turn. */
function pagedClient(pages: Array<Array<{ id: string }>>) {
  const asked: string[] = [];
  const client = {
    select: async (_table: string, q: string) => {
      asked.push(q);
      return pages[asked.length - 1] ?? [];
    },
  } as unknown as BackendClient;
  return { client, asked };
}

const ids = (from: number, count: number) =>
  Array.from({ length: count }, (_, at) => ({
    id: `00000000-0000-4000-8000-${String(from + at).padStart(12, '0')}`,
  }));

describe('complete paged loading', () => {
  it('reads pages after the last id until one comes back short', async () => {
    const { client, asked } = pagedClient([ids(1, 500), ids(501, 3)]);
    const rows = await loadAllRows(client, 'invoices', 'id,issue_date', 'tenant_id=eq.x');
    expect(rows).toHaveLength(503);
    expect(asked).toEqual([
      'select=id,issue_date&tenant_id=eq.x&order=id.asc&limit=500',
      'select=id,issue_date&tenant_id=eq.x&id=gt.00000000-0000-4000-8000-000000000500&order=id.asc&limit=500',
    ]);
  });

  it('asks once more after a full last page', async () => {
    const { client, asked } = pagedClient([ids(1, 500), ids(501, 500)]);
    expect(await loadAllRows(client, 'leads', 'id', 'f')).toHaveLength(1000);
    expect(asked).toHaveLength(3);
  });

  it('fails instead of counting twice when two pages overlap', async () => {
    const { client } = pagedClient([ids(1, 500), ids(500, 10)]);
    await expect(loadAllRows(client, 'leads', 'id', 'f')).rejects.toThrow(INCOMPLETE);
  });

  it('fails past 50,000 rows', async () => {
    const pages = Array.from({ length: 101 }, (_, page) => ids(1 + page * 500, 500));
    const { client } = pagedClient(pages);
    await expect(loadAllRows(client, 'time_entries', 'id', 'f')).rejects.toThrow(TOO_MANY);
  });

  it('answers nothing once cancelled', async () => {
    const { client, asked } = pagedClient([ids(1, 500), ids(501, 500)]);
    expect(await loadAllRows(client, 'leads', 'id', 'f', () => true)).toBeNull();
    expect(asked).toHaveLength(1);
  });
});

describe('summing rows into buckets', () => {
  const days = bucketsOf({ start: '2026-12-01', end: '2026-12-03' }).buckets;

  it.each([
    ['count', [150, 400, 600], [1, 0, 2]],
    ['cents', [150, 400, 600], [150, 0, 1000]],
    ['hours', [1.5, 8.333, 1.667], [1.5, 0, 10]],
  ] as const)('adds rows in %s mode', (mode, values, totals) => {
    const rows = [
      { id: 'a', date: '2026-12-01', value: values[0] },
      { id: 'b', date: '2026-12-03', value: values[1] },
      { id: 'c', date: '2026-12-03', value: values[2] },
    ];
    expect(sumIntoBuckets(rows, days, mode)).toEqual(totals);
  });

  it.each([
    [
      'a row seen twice',
      [
        { id: 'a', date: '2026-12-01' },
        { id: 'a', date: '2026-12-02' },
      ],
      'count',
      CHANGED,
    ],
    ['a date outside every bucket', [{ id: 'a', date: '2026-12-04' }], 'count', INVALID],
    ['no date', [{ id: 'a', date: null }], 'count', INVALID],
    ['cents that are not whole', [{ id: 'a', date: '2026-12-01', value: 10.5 }], 'cents', INVALID],
    [
      'hours that are not a number',
      [{ id: 'a', date: '2026-12-01', value: '8' }],
      'hours',
      INVALID,
    ],
    [
      'a total past what cents hold exactly',
      [
        { id: 'a', date: '2026-12-01', value: Number.MAX_SAFE_INTEGER },
        { id: 'b', date: '2026-12-01', value: 1 },
      ],
      'cents',
      TOO_LARGE,
    ],
  ] as const)('refuses %s', (_, rows, mode, sentence) => {
    expect(() => sumIntoBuckets(rows, days, mode)).toThrow(sentence);
  });

  it('puts a lead on its BC day: 06:59 UTC is still the day before', () => {
    expect(bcDate('2026-12-02T06:59:00Z')).toBe('2026-12-01');
    expect(bcDate('2026-12-02T07:00:00Z')).toBe('2026-12-02');
  });
});

describe('chart values', () => {
  it.each([
    [125000, 'money', false, '$1,250'],
    [125050, 'money', false, '$1,250.50'],
    [12_345_600, 'money', true, '$123.5K'],
    [7.125, 'hours', false, '7.13 h'],
    [3, 'count', false, '3'],
  ] as const)('%d as %s (compact %s) reads %s', (value, kind, compact, text) => {
    expect(chartValue(value, kind, compact)).toBe(text);
  });

  it.each([
    [0, 1],
    [9, 10],
    [9.25, 10],
    [9.3, 20],
    [180, 200],
    [2300, 2500],
    [4600, 5000],
  ])('the axis over a largest value of %d ends at %d', (largest, top) => {
    expect(axisMaximum(largest)).toBe(top);
  });
});

describe('the monthly goal', () => {
  it.each([
    ['6000', 600_000, ''],
    ['$6,000.5', 600_050, ''],
    ['', null, ''],
    ['0.5', null, GOAL_RANGE],
    ['1000000000.01', null, GOAL_RANGE],
    ['6000.123', null, GOAL_FORMAT],
    ['-5', null, GOAL_FORMAT],
  ])('"%s" gives %s', (text, cents, problem) => {
    expect(parseGoal(text)).toEqual({ cents, problem });
  });

  it.each([
    ['2026-11-15', 40, 'behind'],
    ['2026-11-15', 36, 'far_behind'],
    ['2026-11-15', 50, 'on_track'],
    ['2026-11-30', 100, 'reached'],
  ] as const)('on %s with %i percent invoiced the pace is %s', (today, percent, pace) => {
    expect(goalProgress(percent * 1000, 100_000, today).pace).toBe(pace);
  });

  it('lights ticks in proportion, never past 30', () => {
    const progress = goalProgress(40_000, 100_000, '2026-11-15');
    expect(progress).toMatchObject({ expected: 50, lit: 12 });
    expect(PACE_TEXT[progress.pace]).toBe('A little behind');
    expect(goalProgress(250_000, 100_000, '2026-11-15').lit).toBe(30);
  });
});
