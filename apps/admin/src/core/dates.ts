// Dates are ISO calendar dates (YYYY-MM-DD); times are ISO 8601 texts.
import { dayLabelOf } from '@gantrex/theme/controls';

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const DAY_MS = 86_400_000;

function pad(value: number): string {
  return String(value).padStart(2, '0');
}

/**
 * The real date rule of every form: YYYY-MM-DD, from 2000-01-01 to
 * 2100-01-01, naming a day that exists (2026-02-30 does not).
 */
export function isRealDate(text: string): boolean {
  return text >= '2000-01-01' && text <= '2100-01-01' && utcDay(text) !== null;
}

/** The local calendar date of a moment. */
export function todayDate(moment: Date = new Date()): string {
  return `${moment.getFullYear()}-${pad(moment.getMonth() + 1)}-${pad(moment.getDate())}`;
}

/** Midnight UTC of a calendar date, or null when the text names no real day. */
function utcDay(date: string): number | null {
  const match = ISO_DATE.exec(date);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const time = Date.UTC(year, month - 1, day);
  const check = new Date(time);
  // 2026-02-30 would silently become March 2.
  if (check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
  return time;
}

// The display forms of dates, one set for every page and printout: the day
// label (Mon, Jan 5), the short date (Jan 5) and the time stamp (Jan 5,
// 9:05 a.m.), each with the year when it is not the current one. Times show
// in the company's zone when one is given, else in this PC's.

const formats = new Map<string, Intl.DateTimeFormat>();

function format(
  locale: string,
  options: Intl.DateTimeFormatOptions,
  withYear: boolean,
  timeZone: string | undefined,
): Intl.DateTimeFormat {
  const key = `${locale}|${JSON.stringify(options)}|${withYear}|${timeZone ?? ''}`;
  let found = formats.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat(locale, {
      ...options,
      ...(withYear ? { year: 'numeric' } : {}),
      ...(timeZone ? { timeZone } : {}),
    });
    formats.set(key, found);
  }
  return found;
}

/** Where a time is shown from: the current day (YYYY-MM-DD) and the zone of the company. */
export interface DateView {
  /** Today's date where the reader is; the PC's today when not given. */
  today?: string;
  /** The zone the time is shown in; the PC's zone when not given. */
  timeZone?: string;
}

const SHORT = { month: 'short', day: 'numeric' } as const;
const STAMP = { month: 'short', day: 'numeric', hour: 'numeric', minute: '2-digit' } as const;

/** Mon, Jan 5 (Mon, Jan 5, 2025 in another year); empty for anything that is not a date. */
export function dayLabel(date: string | null | undefined, today: string = todayDate()): string {
  return date ? dayLabelOf(date, today) : '';
}

/**
 * The day label as printed: always with its year (Sat, Dec 19, 2026), since a
 * printout is read long after the year it was made in.
 */
export function printedDay(date: string | null | undefined): string {
  return date ? dayLabelOf(date, '') : '';
}

/** The calendar date of a moment in a zone (the PC's when none). */
function dateIn(when: Date, timeZone: string | undefined): string {
  if (!timeZone) return todayDate(when);
  const parts = format('en-CA', { month: '2-digit', day: '2-digit' }, true, timeZone).formatToParts(
    when,
  );
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
  return `${part('year')}-${part('month')}-${part('day')}`;
}

function shown(
  time: string | null | undefined,
  options: Intl.DateTimeFormatOptions,
  view: DateView,
): string | null {
  const when = moment(time);
  if (!when) return null;
  const today = view.today ?? dateIn(new Date(), view.timeZone);
  const otherYear = dateIn(when, view.timeZone).slice(0, 4) !== today.slice(0, 4);
  return format('en-CA', options, otherYear, view.timeZone).format(when);
}

/** Whole days from `from` to `to` (negative when `to` is earlier); null for a bad date. */
export function daysBetween(from: string, to: string): number | null {
  const start = utcDay(from);
  const end = utcDay(to);
  if (start === null || end === null) return null;
  return Math.round((end - start) / DAY_MS);
}

function moment(time: string | null | undefined): Date | null {
  if (!time) return null;
  const parsed = new Date(time);
  return Number.isNaN(parsed.getTime()) ? null : parsed;
}

/** Jan 5 (Jan 5, 2025 in another year); empty for no time. */
export function shortDate(time: string | null | undefined, view: DateView = {}): string {
  return shown(time, SHORT, view) ?? '';
}

/** How long ago a time was: just now, 12 min, 5 h, 3 days. */
export function age(time: string, now: Date = new Date()): string {
  const when = moment(time);
  if (!when) return '';
  const minutes = Math.max(0, Math.round((now.getTime() - when.getTime()) / 60_000));
  if (minutes < 1) return 'just now';
  if (minutes < 60) return `${minutes} min`;
  const hours = Math.round(minutes / 60);
  if (hours < 48) return `${hours} h`;
  return `${Math.round(hours / 24)} days`;
}

/** Jan 5, 9:05 a.m. (Jan 5, 2025, 9:05 a.m. in another year); "—" for no time. */
export function timeStamp(time: string | null | undefined, view: DateView = {}): string {
  return shown(time, STAMP, view) ?? '—';
}
