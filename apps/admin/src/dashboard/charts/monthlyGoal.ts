// The monthly invoicing goal: reading what the owner types, and how the
// month is going against it.

export const GOAL_FORMAT = 'Type an amount in dollars, like 6000.';
export const GOAL_RANGE = 'Choose between $1 and $1,000,000,000.';
const MIN_CENTS = 100;
const MAX_CENTS = 100_000_000_000;

/** Cents of a typed goal; null (no problem) for an empty text, which removes the goal. */
export function parseGoal(text: string): { cents: number | null; problem: string } {
  const cleaned = text.replace(/[$,\s]/g, '');
  if (cleaned === '') return { cents: null, problem: '' };
  const match = /^(\d+)(?:\.(\d{1,2}))?$/.exec(cleaned);
  if (!match) return { cents: null, problem: GOAL_FORMAT };
  // Digits only: 18 digits of whole dollars would already be past any float.
  if (match[1]!.replace(/^0+/, '').length > 12) return { cents: null, problem: GOAL_RANGE };
  const cents = Number(match[1]) * 100 + Number((match[2] ?? '').padEnd(2, '0'));
  if (cents < MIN_CENTS || cents > MAX_CENTS) return { cents: null, problem: GOAL_RANGE };
  return { cents, problem: '' };
}

export type Pace = 'reached' | 'on_track' | 'behind' | 'far_behind';

export const PACE_TEXT: Record<Pace, string> = {
  reached: 'Goal reached',
  on_track: 'On track',
  behind: 'A little behind',
  far_behind: 'Behind',
};

export interface GoalProgress {
  /** Invoiced as a percentage of the goal. */
  percent: number;
  /** How much of the month has gone by, in percent. */
  expected: number;
  /** Ticks of the 30 on the gauge that are lit. */
  lit: number;
  pace: Pace;
}

export function goalProgress(
  invoicedCents: number,
  goalCents: number,
  today: string,
): GoalProgress {
  const [year, month, day] = today.split('-').map(Number) as [number, number, number];
  const daysInMonth = new Date(Date.UTC(year, month, 0)).getUTCDate();
  const percent = (invoicedCents / goalCents) * 100;
  const expected = (day / daysInMonth) * 100;
  const pace: Pace =
    percent >= 100
      ? 'reached'
      : percent >= expected
        ? 'on_track'
        : percent >= 0.75 * expected
          ? 'behind'
          : 'far_behind';
  return {
    percent,
    expected,
    lit: Math.max(0, Math.min(30, Math.round((30 * percent) / 100))),
    pace,
  };
}
