// Dates are ISO calendar dates (YYYY-MM-DD); times are ISO 8601 texts.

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

const DAY_LABEL = new Intl.DateTimeFormat('en-US', {
  weekday: 'short',
  month: 'short',
  day: 'numeric',
  timeZone: 'UTC',
});

/** Mon, Jan 5; empty for anything that is not a date. */
export function dayLabel(date: string | null | undefined): string {
  const time = date ? utcDay(date) : null;
  return time === null ? '' : DAY_LABEL.format(time);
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

const SHORT_DATE = new Intl.DateTimeFormat('en-CA', { month: 'short', day: 'numeric' });

/** Jan 5, in local time; empty for no time. */
export function shortDate(time: string | null | undefined): string {
  const when = moment(time);
  return when ? SHORT_DATE.format(when) : '';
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

/** The local date and time in the system's format; "—" for no time. */
export function timeStamp(time: string | null | undefined): string {
  const when = moment(time);
  return when ? when.toLocaleString() : '—';
}
