import { describe, expect, it } from 'vitest';
import {
  clockOffset,
  companyCalendar,
  companyDateOf,
  companyToday,
  dayLabelInYear,
  knownTimeZone,
} from './companyCalendar';

describe('the company calendar', () => {
  it.each([
    // 5 pm in BC on Dec 18 is already Dec 19 in UTC.
    ['America/Vancouver', '2026-12-19T01:00:00Z', '2026-12-18'],
    ['America/Toronto', '2026-12-19T01:00:00Z', '2026-12-18'],
    ['America/Toronto', '2026-12-19T05:30:00Z', '2026-12-19'],
    ['Asia/Tokyo', '2026-12-18T16:00:00Z', '2026-12-19'],
    // Spring forward in BC: 2 am does not exist, the day is still right.
    ['America/Vancouver', '2027-03-14T10:30:00Z', '2027-03-14'],
  ])('in %s, %s is %s', (zone, moment, day) => {
    expect(companyToday(zone, new Date(moment))).toBe(day);
    expect(companyDateOf(zone, moment)).toBe(day);
  });

  it('falls back to BC for a zone the browser does not know, and empties bad times', () => {
    expect(knownTimeZone('Mars/Olympus')).toBe('America/Vancouver');
    expect(knownTimeZone(null)).toBe('America/Vancouver');
    expect(companyDateOf('America/Vancouver', 'yesterday')).toBe('');
    expect(companyDateOf('America/Vancouver', null)).toBe('');
  });

  it('runs on the backend clock, not the PC clock', () => {
    const received = Date.parse('2026-12-19T06:00:00Z');
    // The backend says it is a day later than the PC thinks.
    const offset = clockOffset({ now: '2026-12-20T06:00:00Z' }, received);
    expect(offset).toBe(86_400_000);
    const calendar = companyCalendar('America/Vancouver', offset - (Date.now() - received));
    expect(calendar.today()).toBe('2026-12-19');
    expect(clockOffset({ now: 'soon' }, received)).toBe(0);
    expect(clockOffset(null, received)).toBe(0);
  });

  it.each([
    ['2026-01-05', '2026-12-19', 'Mon, Jan 5'],
    ['2025-12-29', '2026-01-02', 'Mon, Dec 29, 2025'],
    ['2027-01-04', '2026-12-19', 'Mon, Jan 4, 2027'],
    ['2026-02-30', '2026-12-19', ''],
    ['Jan 5', '2026-12-19', ''],
  ])('shows %s as "%s" seen from %s', (date, today, label) => {
    expect(dayLabelInYear(date, today)).toBe(label);
  });
});
