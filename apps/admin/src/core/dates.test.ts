import { describe, expect, it } from 'vitest';
import { age, dayLabel, daysBetween, shortDate, timeStamp, todayDate } from './dates';

describe('calendar dates', () => {
  it('gives the local calendar date, zero-padded', () => {
    expect(todayDate(new Date(2026, 0, 5, 23, 59))).toBe('2026-01-05');
    expect(todayDate(new Date(2026, 11, 31, 0, 0))).toBe('2026-12-31');
  });

  it.each([
    ['2026-01-05', 'Mon, Jan 5'],
    ['2024-02-29', 'Thu, Feb 29'],
    ['2026-02-30', ''],
    ['2026-1-5', ''],
    ['2026-01-05T10:00:00Z', ''],
    ['', ''],
  ])('labels %j as %j', (date, label) => {
    expect(dayLabel(date)).toBe(label);
  });

  it.each([
    ['2026-01-01', '2026-01-08', 7],
    ['2026-01-08', '2026-01-01', -7],
    ['2026-03-07', '2026-03-09', 2],
    ['2024-02-28', '2024-03-01', 2],
    ['2026-01-01', 'soon', null],
  ])('counts the days from %s to %s', (from, to, days) => {
    expect(daysBetween(from, to)).toBe(days);
  });
});

describe('times', () => {
  const now = new Date('2026-06-10T12:00:00Z');
  const ago = (ms: number) => new Date(now.getTime() - ms).toISOString();

  it.each([
    [20_000, 'just now'],
    [40_000, '1 min'],
    [59 * 60_000, '59 min'],
    [90 * 60_000, '2 h'],
    [47.4 * 3_600_000, '47 h'],
    [48 * 3_600_000, '2 days'],
    [-3_600_000, 'just now'],
  ])('calls %d ms ago %j', (ms, text) => {
    expect(age(ago(ms), now)).toBe(text);
  });

  it('shows a short date and a time stamp, and a dash for no time', () => {
    expect(shortDate(new Date(2026, 0, 5, 12).toISOString())).toBe('Jan 5');
    expect(shortDate(null)).toBe('');
    expect(timeStamp(null)).toBe('—');
    expect(timeStamp('not a time')).toBe('—');
    expect(timeStamp('2026-01-05T12:00:00Z')).toBe(
      new Date('2026-01-05T12:00:00Z').toLocaleString(),
    );
  });
});
