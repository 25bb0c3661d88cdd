import { describe, expect, it } from 'vitest';
import { age, dayLabel, daysBetween, printedDay, shortDate, timeStamp, todayDate } from './dates';

describe('calendar dates', () => {
  it('gives the local calendar date, zero-padded', () => {
    expect(todayDate(new Date(2026, 0, 5, 23, 59))).toBe('2026-01-05');
    expect(todayDate(new Date(2026, 11, 31, 0, 0))).toBe('2026-12-31');
  });

  it.each([
    ['2026-01-05', 'Mon, Jan 5'],
    ['2024-02-29', 'Thu, Feb 29, 2024'],
    ['2027-01-04', 'Mon, Jan 4, 2027'],
    ['2026-02-30', ''],
    ['2026-1-5', ''],
    ['2026-01-05T10:00:00Z', ''],
    ['', ''],
  ])('labels %j as %j in 2026', (date, label) => {
    expect(dayLabel(date, '2026-12-19')).toBe(label);
  });

  it('prints a day with its year, whatever the year now', () => {
    expect(printedDay('2026-12-19')).toBe('Sat, Dec 19, 2026');
    expect(printedDay('soon')).toBe('');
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

  const inBC = { today: '2026-12-19', timeZone: 'America/Vancouver' };

  it.each([
    // The day and the year are the company's: 07:30 UTC on New Year's Day is still 2025 in BC.
    ['2026-01-05T20:05:00Z', 'Jan 5', 'Jan 5, 12:05 p.m.'],
    ['2026-01-01T07:30:00Z', 'Dec 31, 2025', 'Dec 31, 2025, 11:30 p.m.'],
    ['2027-03-02T17:00:00Z', 'Mar 2, 2027', 'Mar 2, 2027, 9:00 a.m.'],
  ])('shows %s as %j and %j', (time, short, stamp) => {
    expect(shortDate(time, inBC)).toBe(short);
    expect(timeStamp(time, inBC)).toBe(stamp);
  });

  it('shows nothing for no time, and a dash as its time stamp', () => {
    expect(shortDate(null, inBC)).toBe('');
    expect(shortDate('soon', inBC)).toBe('');
    expect(timeStamp(null, inBC)).toBe('—');
    expect(timeStamp('not a time', inBC)).toBe('—');
  });

  it("takes this PC's year when no view is given", () => {
    const now = new Date();
    expect(shortDate(now.toISOString())).not.toMatch(/\d{4}/);
    expect(timeStamp(now.toISOString())).not.toMatch(/\d{4}/);
  });
});
