// The trend charts' period: the choice, the range of days it means today,
// its label, the buckets of the measure chart and the weeks of crew hours.
import { daysBetween } from '../../core/dates';
import { addDays, type PayPeriod } from '../../hours/payPeriod';
import { monthDay, monthDayYear, monthShort, monthYear, periodName } from '../dateLabels';

export type PeriodKind = 'today' | 'week' | 'pay' | 'month' | 'custom';

export const PERIOD_CHOICES: ReadonlyArray<{ kind: PeriodKind; label: string }> = [
  { kind: 'today', label: 'Today' },
  { kind: 'week', label: 'This week' },
  { kind: 'pay', label: 'Pay period' },
  { kind: 'month', label: 'Month' },
  { kind: 'custom', label: 'Pick dates' },
];

export interface PeriodChoice {
  kind: PeriodKind;
  /** The picked dates of `custom`. */
  start?: string;
  end?: string;
}

export interface DateRange {
  start: string;
  end: string;
}

export interface Bucket {
  start: string;
  end: string;
  label: string;
  long: string;
  inRange: boolean;
}

export interface Bucketing {
  unit: 'day' | 'week' | 'month';
  /** A one-day range drawn as the seven days ending on it. */
  widened: boolean;
  buckets: Bucket[];
}

const ISO = /^\d{4}-\d{2}-\d{2}$/;

/** A YYYY-MM-DD text naming a day that exists, between 2000 and 2100. */
export function isRealDate(text: string | undefined): text is string {
  if (!text || !ISO.test(text) || text < '2000-01-01' || text > '2100-01-01') return false;
  const [year, month, day] = text.split('-').map(Number) as [number, number, number];
  return new Date(Date.UTC(year, month - 1, day)).getUTCDate() === day;
}

/** The Monday on or before a date. */
export function mondayOf(date: string): string {
  const [year, month, day] = date.split('-').map(Number) as [number, number, number];
  const weekday = new Date(Date.UTC(year, month - 1, day)).getUTCDay();
  return addDays(date, -((weekday + 6) % 7));
}

const earlier = (a: string, b: string) => (a < b ? a : b);
const later = (a: string, b: string) => (a > b ? a : b);

/** Why picked dates cannot be shown, or empty. */
export function customProblem(start: string, end: string, today: string): string {
  if (!isRealDate(start) || !isRealDate(end)) return 'Choose a start and an end date.';
  if (end < start) return 'The end date is before the start date.';
  if (start > today) return 'The start date is in the future.';
  if ((daysBetween(start, end) ?? 0) > 1100) return 'Choose at most 3 years.';
  return '';
}

/** The days a choice means on `today`; `pay` is the running pay period. */
export function rangeOf(choice: PeriodChoice, today: string, pay: PayPeriod): DateRange {
  switch (choice.kind) {
    case 'today':
      return { start: today, end: today };
    case 'week':
      return { start: mondayOf(today), end: today };
    case 'month':
      return { start: `${today.slice(0, 8)}01`, end: today };
    case 'custom':
      if (
        choice.start !== undefined &&
        choice.end !== undefined &&
        customProblem(choice.start, choice.end, today) === ''
      ) {
        return { start: choice.start, end: earlier(choice.end, today) };
      }
      return { start: pay.start, end: earlier(pay.end, today) };
    case 'pay':
      return { start: pay.start, end: earlier(pay.end, today) };
  }
}

/** "Today", "Dec 6" or the period name of a range. */
export function rangeLabel(range: DateRange, today: string): string {
  if (range.start === range.end) return range.start === today ? 'Today' : monthDay(range.start);
  return periodName(range.start, range.end);
}

function lastOfMonth(date: string): string {
  const [year, month] = date.split('-').map(Number) as [number, number];
  const last = new Date(Date.UTC(year, month, 0)).getUTCDate();
  return `${date.slice(0, 8)}${String(last).padStart(2, '0')}`;
}

function dayBucket(day: string, inRange: boolean): Bucket {
  return {
    start: day,
    end: day,
    label: String(Number(day.slice(8))),
    long: monthDayYear(day),
    inRange,
  };
}

/** The measure chart's buckets: days up to 62 days, weeks up to 182, months beyond. */
export function bucketsOf(range: DateRange): Bucketing {
  const days = (daysBetween(range.start, range.end) ?? 0) + 1;
  if (days <= 1) {
    return {
      unit: 'day',
      widened: true,
      buckets: Array.from({ length: 7 }, (_, at) => {
        const day = addDays(range.end, at - 6);
        return dayBucket(day, day === range.end);
      }),
    };
  }
  if (days <= 62) {
    return {
      unit: 'day',
      widened: false,
      buckets: Array.from({ length: days }, (_, at) => dayBucket(addDays(range.start, at), true)),
    };
  }
  const buckets: Bucket[] = [];
  if (days <= 182) {
    for (let monday = mondayOf(range.start); monday <= range.end; monday = addDays(monday, 7)) {
      buckets.push({
        start: later(monday, range.start),
        end: earlier(addDays(monday, 6), range.end),
        label: monthDay(monday),
        long: `Week of ${monthDayYear(monday)}`,
        inRange: true,
      });
    }
    return { unit: 'week', widened: false, buckets };
  }
  for (
    let first = `${range.start.slice(0, 8)}01`;
    first <= range.end;
    first = addDays(lastOfMonth(first), 1)
  ) {
    buckets.push({
      start: later(first, range.start),
      end: earlier(lastOfMonth(first), range.end),
      label: monthShort(first),
      long: monthYear(first),
      inRange: true,
    });
  }
  return { unit: 'month', widened: false, buckets };
}

/**
 * The crew-hours weeks: whole Monday-to-Sunday weeks ending with the week of
 * the range's end, 8 to 26 of them; a week is in range when it overlaps it.
 */
export function crewWeeks(range: DateRange): Bucket[] {
  const lastMonday = mondayOf(range.end);
  const spanned = Math.round((daysBetween(mondayOf(range.start), lastMonday) ?? 0) / 7) + 1;
  const count = Math.min(26, Math.max(8, spanned));
  return Array.from({ length: count }, (_, at) => {
    const monday = addDays(lastMonday, (at - count + 1) * 7);
    const sunday = addDays(monday, 6);
    return {
      start: monday,
      end: sunday,
      label: String(Number(monday.slice(8))),
      long: `Week of ${monthDay(monday)}`,
      inRange: monday <= range.end && sunday >= range.start,
    };
  });
}
