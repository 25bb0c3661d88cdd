import { describe, expect, it } from 'vitest';
import {
  DEFAULT_HOURS_SETTINGS,
  type HoursSettings,
  hoursSettingsOf,
  nextPeriod,
  periodContaining,
  previousPeriod,
} from './payPeriod';

const settings = (
  period_type: HoursSettings['period_type'],
  anchor_date = '2026-01-04',
): HoursSettings => ({
  period_type,
  anchor_date,
  overtime_rule: 'bc',
});

describe('the pay period that holds a day', () => {
  it.each([
    // bi-weekly from the default first day, on both sides of it
    ['biweekly', '2026-01-04', '2026-01-17', '2026-01-04', '2026-01-17'],
    ['biweekly', '2026-01-04', '2026-01-18', '2026-01-18', '2026-01-31'],
    ['biweekly', '2026-01-04', '2026-01-03', '2025-12-21', '2026-01-03'],
    ['biweekly', '2026-01-04', '2026-02-10', '2026-02-01', '2026-02-14'],
    // a first day in the future still cuts the days before it into periods
    ['biweekly', '2027-01-03', '2026-12-31', '2026-12-20', '2027-01-02'],
    ['weekly', '2030-06-02', '2026-03-01', '2026-03-01', '2026-03-07'],
    // weeks across a leap day and a year end
    ['weekly', '2026-01-04', '2028-02-29', '2028-02-27', '2028-03-04'],
    ['weekly', '2026-01-04', '2026-12-31', '2026-12-27', '2027-01-02'],
    ['semimonthly', '2026-01-04', '2026-02-15', '2026-02-01', '2026-02-15'],
    ['semimonthly', '2026-01-04', '2026-02-16', '2026-02-16', '2026-02-28'],
    ['semimonthly', '2026-01-04', '2028-02-16', '2028-02-16', '2028-02-29'],
    ['semimonthly', '2026-01-04', '2026-12-31', '2026-12-16', '2026-12-31'],
    ['semimonthly', '2026-01-04', '2026-04-30', '2026-04-16', '2026-04-30'],
    ['monthly', '2026-01-04', '2026-04-30', '2026-04-01', '2026-04-30'],
    ['monthly', '2026-01-04', '2100-02-10', '2100-02-01', '2100-02-28'],
    ['monthly', '2026-01-04', '2000-02-29', '2000-02-01', '2000-02-29'],
  ] as const)('%s from %s: %s is in %s – %s', (type, anchor, day, start, end) => {
    expect(periodContaining(day, settings(type, anchor))).toEqual({ start, end });
  });

  it.each([
    ['2026-02-30', settings('monthly')],
    ['next week', settings('weekly')],
    ['2026-03-01', settings('biweekly', '')],
  ])('has no period for %j', (day, chosen) => {
    expect(periodContaining(day, chosen)).toBeNull();
  });

  it('ignores the first day for semi-monthly and monthly periods', () => {
    expect(periodContaining('2026-03-10', settings('monthly', ''))).toEqual({
      start: '2026-03-01',
      end: '2026-03-31',
    });
  });
});

describe('moving between periods', () => {
  it.each([
    [
      'semimonthly',
      { start: '2026-03-01', end: '2026-03-15' },
      'previous',
      { start: '2026-02-16', end: '2026-02-28' },
    ],
    [
      'semimonthly',
      { start: '2026-12-16', end: '2026-12-31' },
      'next',
      { start: '2027-01-01', end: '2027-01-15' },
    ],
    [
      'monthly',
      { start: '2024-03-01', end: '2024-03-31' },
      'previous',
      { start: '2024-02-01', end: '2024-02-29' },
    ],
    [
      'biweekly',
      { start: '2025-12-21', end: '2026-01-03' },
      'next',
      { start: '2026-01-04', end: '2026-01-17' },
    ],
    [
      'weekly',
      { start: '2026-01-04', end: '2026-01-10' },
      'previous',
      { start: '2025-12-28', end: '2026-01-03' },
    ],
  ] as const)('%s: %o, %s is %o', (type, period, way, expected) => {
    const move = way === 'next' ? nextPeriod : previousPeriod;
    expect(move(period, settings(type))).toEqual(expected);
  });

  it('walks a year of bi-weekly periods without a gap or an overlap', () => {
    let period = periodContaining('2026-01-01', settings('biweekly', '2026-01-04'));
    for (let step = 0; step < 26 && period; step += 1) {
      const next = nextPeriod(period, settings('biweekly', '2026-01-04'));
      expect(next && previousPeriod(next, settings('biweekly', '2026-01-04'))).toEqual(period);
      period = next;
    }
    expect(period).toEqual({ start: '2026-12-20', end: '2027-01-02' });
  });
});

describe('the settings of a backend row', () => {
  it.each([
    ['no row', undefined, DEFAULT_HOURS_SETTINGS],
    [
      'a full row',
      { period_type: 'monthly', anchor_date: '2025-05-01', overtime_rule: 'none' },
      { period_type: 'monthly', anchor_date: '2025-05-01', overtime_rule: 'none' },
    ],
    [
      'unknown values',
      { period_type: 'daily', anchor_date: '2025-02-30', overtime_rule: 7 },
      DEFAULT_HOURS_SETTINGS,
    ],
  ])('%s', (_, row, expected) => {
    expect(hoursSettingsOf(row)).toEqual(expected);
  });
});
