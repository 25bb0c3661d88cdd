// The day label of a calendar date, the one form every page and date box
// shows a day in: Mon, Jan 5, with the year when it is not the current one.

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

const SHORT = new Intl.DateTimeFormat('en-US', {
  weekday: 'short',
  month: 'short',
  day: 'numeric',
  timeZone: 'UTC',
});
const WITH_YEAR = new Intl.DateTimeFormat('en-US', {
  weekday: 'short',
  month: 'short',
  day: 'numeric',
  year: 'numeric',
  timeZone: 'UTC',
});

/** Midnight UTC of a YYYY-MM-DD date, or null when the text names no day that exists. */
export function dayTime(date: string): number | null {
  const match = ISO_DATE.exec(date);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const time = Date.UTC(year, month - 1, day);
  const check = new Date(time);
  // 2026-02-30 would silently become March 2.
  if (check.getUTCMonth() !== month - 1 || check.getUTCDate() !== day) return null;
  return time;
}

/** Mon, Jan 5 (Mon, Jan 5, 2025 when `today` is in another year); empty for no real date. */
export function dayLabelOf(date: string, today: string): string {
  const time = dayTime(date);
  if (time === null) return '';
  return (date.slice(0, 4) === today.slice(0, 4) ? SHORT : WITH_YEAR).format(time);
}
