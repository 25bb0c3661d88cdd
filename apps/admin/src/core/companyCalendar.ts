// The company's own calendar. Crews' days, due dates and "today" belong to
// the company's time zone, whatever the PC's zone; and the backend's clock
// decides the moment, so a PC whose clock is off never shows tomorrow.
import { createContext } from 'preact';
import { useContext } from 'preact/hooks';
import { dayLabel, shortDate, timeStamp } from './dates';

export const DEFAULT_TIME_ZONE = 'America/Vancouver';

const dayFormats = new Map<string, Intl.DateTimeFormat>();

function dayFormat(timeZone: string): Intl.DateTimeFormat {
  let format = dayFormats.get(timeZone);
  if (!format) {
    format = new Intl.DateTimeFormat('en-CA', {
      timeZone,
      year: 'numeric',
      month: '2-digit',
      day: '2-digit',
    });
    dayFormats.set(timeZone, format);
  }
  return format;
}

/** The zone when the browser knows it, else the default (BC). */
export function knownTimeZone(timeZone: unknown): string {
  if (typeof timeZone !== 'string' || timeZone === '') return DEFAULT_TIME_ZONE;
  try {
    dayFormat(timeZone);
    return timeZone;
  } catch {
    return DEFAULT_TIME_ZONE;
  }
}

function isoDay(format: Intl.DateTimeFormat, moment: Date): string {
  const parts = format.formatToParts(moment);
  const part = (type: string) => parts.find((p) => p.type === type)?.value ?? '';
  return `${part('year')}-${part('month')}-${part('day')}`;
}

/** The company's calendar date (YYYY-MM-DD) at a moment. */
export function companyToday(timeZone: string, now: Date = new Date()): string {
  return isoDay(dayFormat(knownTimeZone(timeZone)), now);
}

/** The company's calendar date of an ISO time; empty for anything that is not a time. */
export function companyDateOf(timeZone: string, time: string | Date | null | undefined): string {
  if (!time) return '';
  const moment = typeof time === 'string' ? new Date(time) : time;
  if (Number.isNaN(moment.getTime())) return '';
  return isoDay(dayFormat(knownTimeZone(timeZone)), moment);
}

/**
 * The day label (Mon, Jan 5), with the year when the date is not in the
 * year of `today` (Mon, Jan 5, 2025): lists that cross a new year otherwise
 * mislead. Empty for anything that is not a real date.
 */
export function dayLabelInYear(date: string | null | undefined, today: string): string {
  return dayLabel(date, today);
}

/** The company's calendar as pages use it. */
export interface CompanyCalendar {
  timeZone: string;
  /** The backend's moment, as near as this PC can tell. */
  now(): Date;
  /** The company's date today (YYYY-MM-DD). */
  today(): string;
  /** The company's date of an ISO time; empty for no time. */
  dateOf(time: string | Date | null | undefined): string;
  /** A day label, with the year when it is not this year in the company. */
  dayLabel(date: string | null | undefined): string;
  /** The short date of a time in the company's zone (Jan 5), with the year when not this year. */
  shortDate(time: string | null | undefined): string;
  /** The time stamp of a time in the company's zone (Jan 5, 9:05 a.m.), "—" for none. */
  timeStamp(time: string | null | undefined): string;
}

/**
 * A calendar in a time zone whose clock runs `offsetMs` ahead of this PC's
 * (the backend's time minus the PC's, measured when the backend answered).
 */
export function companyCalendar(timeZone: string, offsetMs = 0): CompanyCalendar {
  const zone = knownTimeZone(timeZone);
  const now = () => new Date(Date.now() + offsetMs);
  const today = () => companyToday(zone, now());
  return {
    timeZone: zone,
    now,
    today,
    dateOf: (time) => companyDateOf(zone, time),
    dayLabel: (date) => dayLabel(date, today()),
    shortDate: (time) => shortDate(time, { today: today(), timeZone: zone }),
    timeStamp: (time) => timeStamp(time, { today: today(), timeZone: zone }),
  };
}

/**
 * The offset of the backend's clock from this PC's, from a clock answer and
 * the PC's time when it arrived; 0 when the answer holds no time.
 */
export function clockOffset(answer: unknown, receivedAt: number): number {
  if (typeof answer !== 'object' || answer === null) return 0;
  const { now } = answer as { now?: unknown };
  if (typeof now !== 'string') return 0;
  const backend = new Date(now).getTime();
  return Number.isNaN(backend) ? 0 : backend - receivedAt;
}

const CalendarContext = createContext<CompanyCalendar>(companyCalendar(DEFAULT_TIME_ZONE));

/** The shell provides the chosen company's calendar to every page. */
export const CompanyCalendarProvider = CalendarContext.Provider;

/** The calendar of the company the shell shows. */
export function useCompanyCalendar(): CompanyCalendar {
  return useContext(CalendarContext);
}
