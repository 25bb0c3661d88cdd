// How the dashboard writes calendar dates (YYYY-MM-DD, taken as days, never
// as moments): "Dec 6", "Dec 6 – 19", "Week of Dec 6, 2026", "December 2026".

const ISO = /^(\d{4})-(\d{2})-(\d{2})$/;

function utc(date: string): Date | null {
  const match = ISO.exec(date);
  if (!match) return null;
  const time = Date.UTC(Number(match[1]), Number(match[2]) - 1, Number(match[3]));
  const day = new Date(time);
  return day.getUTCDate() === Number(match[3]) ? day : null;
}

const format = (options: Intl.DateTimeFormatOptions) =>
  new Intl.DateTimeFormat('en-US', { ...options, timeZone: 'UTC' });
const MONTH = format({ month: 'short' });
const MONTH_DAY = format({ month: 'short', day: 'numeric' });
const MONTH_DAY_YEAR = format({ month: 'short', day: 'numeric', year: 'numeric' });
const MONTH_YEAR = format({ month: 'long', year: 'numeric' });
const MONTH_NAME = format({ month: 'long' });

const written = (formatter: Intl.DateTimeFormat) => (date: string) => {
  const day = utc(date);
  return day ? formatter.format(day) : '';
};

/** "Dec" */
export const monthShort = written(MONTH);
/** "Dec 6" */
export const monthDay = written(MONTH_DAY);
/** "Dec 6, 2026" */
export const monthDayYear = written(MONTH_DAY_YEAR);
/** "December 2026" */
export const monthYear = written(MONTH_YEAR);
/** "December" */
export const monthName = written(MONTH_NAME);

/**
 * A stretch of days: "Dec 6 – 19" within a month, "Nov 29 – Dec 12" within a
 * year, "Dec 27, 2026 – Jan 9, 2027" across years.
 */
export function periodName(start: string, end: string): string {
  const [startYear, startMonth] = start.split('-');
  const [endYear, endMonth] = end.split('-');
  if (startYear !== endYear) return `${monthDayYear(start)} – ${monthDayYear(end)}`;
  if (startMonth !== endMonth) return `${monthDay(start)} – ${monthDay(end)}`;
  return `${monthDay(start)} – ${Number(end.slice(8))}`;
}
