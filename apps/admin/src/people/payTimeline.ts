// Pay rates and the labour burden are timelines by start date: a day of work
// uses the row with the latest start on or before that day.
import { parseDollars } from '../core/money';
import { parsePercent } from '../core/percent';
import { isRealDate } from '../projects/projectRules';

export interface PayRate {
  id: string;
  member_id: string;
  effective_from: string;
  rate_cents: number;
  note: string | null;
}

export interface BurdenRate {
  id: string;
  effective_from: string;
  burden_bp: number;
}

/** The row in force on a day, or null when every row starts later. */
export function rowOn<Row extends { effective_from: string }>(
  rows: Row[],
  day: string,
): Row | null {
  let found: Row | null = null;
  for (const row of rows) {
    // ISO dates sort as text.
    if (row.effective_from <= day && (!found || row.effective_from > found.effective_from))
      found = row;
  }
  return found;
}

/** Newest start first, as the tables show them. */
export function newestFirst<Row extends { effective_from: string }>(rows: Row[]): Row[] {
  return [...rows].sort((a, b) =>
    a.effective_from < b.effective_from ? 1 : a.effective_from > b.effective_from ? -1 : 0,
  );
}

export const RATE_MIN_CENTS = 1;
export const RATE_MAX_CENTS = 100_000;
export const NOTE_MAX = 200;

export const RATE_PROBLEMS = {
  date: 'Choose the date this rate starts.',
  range: 'Type the hourly rate in dollars, from $0.01 to $1,000.00.',
  note: 'Note is too long (200 characters at most).',
};

/** Checks the new-rate form; answers the cents and trimmed note, or the first problem. */
export function checkRate(
  day: string,
  dollars: string,
  note: string,
): { cents: number; note: string | null; problem: '' } | { problem: string } {
  if (!isRealDate(day)) return { problem: RATE_PROBLEMS.date };
  const parsed = parseDollars(dollars);
  if (parsed.problem) return { problem: `Rate: ${parsed.problem}` };
  if (parsed.value === null || parsed.value < RATE_MIN_CENTS || parsed.value > RATE_MAX_CENTS)
    return { problem: RATE_PROBLEMS.range };
  const trimmed = note.trim();
  if (Array.from(trimmed).length > NOTE_MAX) return { problem: RATE_PROBLEMS.note };
  return { cents: parsed.value, note: trimmed === '' ? null : trimmed, problem: '' };
}

export const BURDEN_PROBLEMS = {
  date: 'Choose the date this percent starts.',
  empty: 'Type the percent, e.g. 18 or 18.5. Type 0 for no burden.',
};

/** Checks the burden form; answers the basis points, or the first problem. */
export function checkBurden(
  day: string,
  percent: string,
): { points: number; problem: '' } | { problem: string } {
  if (!isRealDate(day)) return { problem: BURDEN_PROBLEMS.date };
  const parsed = parsePercent(percent, 100);
  if (parsed.problem) return { problem: parsed.problem };
  if (parsed.value === null) return { problem: BURDEN_PROBLEMS.empty };
  return { points: parsed.value, problem: '' };
}
