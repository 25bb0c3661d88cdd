// The company's day as the dashboard needs it beside the shell's calendar:
// the moment a day began in the company's time zone (what the home figures
// count "today" from), and clock times on the company's clock.
import { companyDateOf } from '../core/companyCalendar';

const DAY_MS = 86_400_000;

// Making a format is costly next to using one: keep one per zone.
function cached(
  store: Map<string, Intl.DateTimeFormat>,
  timeZone: string,
  options: Intl.DateTimeFormatOptions,
) {
  let format = store.get(timeZone);
  if (!format) {
    format = new Intl.DateTimeFormat('en-CA', { ...options, timeZone });
    store.set(timeZone, format);
  }
  return format;
}

const wallClocks = new Map<string, Intl.DateTimeFormat>();
const clockTimes = new Map<string, Intl.DateTimeFormat>();

function parts(timeZone: string, moment: Date): Record<string, number> {
  const format = cached(wallClocks, timeZone, {
    hourCycle: 'h23',
    year: 'numeric',
    month: '2-digit',
    day: '2-digit',
    hour: '2-digit',
    minute: '2-digit',
    second: '2-digit',
  });
  const out: Record<string, number> = {};
  for (const part of format.formatToParts(moment)) {
    if (part.type !== 'literal') out[part.type] = Number(part.value);
  }
  return out;
}

/** How far the zone's wall clock is ahead of UTC at a moment, in milliseconds. */
function offsetAt(timeZone: string, moment: number): number {
  const p = parts(timeZone, new Date(moment));
  const wall = Date.UTC(
    p.year ?? 1970,
    (p.month ?? 1) - 1,
    p.day ?? 1,
    (p.hour ?? 0) % 24,
    p.minute ?? 0,
    p.second ?? 0,
  );
  return wall - Math.floor(moment / 1000) * 1000;
}

/**
 * The moment a calendar date began in a time zone, as an ISO time. A day that
 * starts inside a clock change begins at the first moment that exists.
 */
export function dayStartIn(timeZone: string, date: string): string {
  const [year, month, day] = date.split('-').map(Number) as [number, number, number];
  const midnight = Date.UTC(year, month - 1, day);
  let guess = midnight - offsetAt(timeZone, midnight);
  // Once more with the offset in force at the guess, for days next to a change.
  guess = midnight - offsetAt(timeZone, guess);
  if (companyDateOf(timeZone, new Date(guess)) !== date) guess += DAY_MS / 24;
  return new Date(guess).toISOString();
}

/** "9:05 a.m." on the company's clock. */
export function clockTime(timeZone: string, moment: Date): string {
  return cached(clockTimes, timeZone, { hour: 'numeric', minute: '2-digit' }).format(moment);
}
