// The sales details of a lead: what happens next, the chance to win, our bid
// and why it was lost, with their checks.

export const NEXT_ACTION_MAX = 200;
/** One thousand million dollars. */
const BID_MAX_CENTS = 100_000_000_000n;

export const SALES_PROBLEMS = {
  nextAction: 'Next action: 200 characters at most.',
  chance: 'Chance to win: a whole number from 0 to 100.',
  bid: 'Bid: an amount in dollars, like 48500.',
} as const;

export interface SalesForm {
  next_action: string;
  probability: string;
  bid: string;
  lost_reason: string;
}

export interface SalesRow {
  next_action: string | null;
  probability_pct: number | null;
  bid_cents: number | null;
  lost_reason: string | null;
}

/** The chance as typed, "%" dropped: null when blank, undefined when wrong. */
export function parseChance(text: string): number | null | undefined {
  const digits = text.replace(/%/g, '').trim();
  if (digits === '') return null;
  if (!/^\d+$/.test(digits)) return undefined;
  const chance = Number(digits);
  return chance <= 100 ? chance : undefined;
}

/**
 * The bid as typed ("$", commas and spaces dropped), in cents rounded to the
 * nearest cent with halves up: null when blank, undefined when wrong.
 * Worked in whole numbers, so 0.015 is 2 cents and not 1.
 */
export function parseBid(text: string): number | null | undefined {
  const compact = text.replace(/[\s,$]/g, '');
  if (compact === '') return null;
  const match = /^(\d*)(?:\.(\d*))?$/.exec(compact);
  if (!match || (match[1] === '' && (match[2] ?? '') === '')) return undefined;
  const whole = BigInt(match[1] || '0');
  const decimals = (match[2] ?? '').padEnd(3, '0');
  let cents = whole * 100n + BigInt(decimals.slice(0, 2));
  if (Number(decimals[2]) >= 5) cents += 1n;
  return cents <= BID_MAX_CENTS ? Number(cents) : undefined;
}

export function salesFormOf(row: SalesRow): SalesForm {
  return {
    next_action: row.next_action ?? '',
    probability: row.probability_pct === null ? '' : String(row.probability_pct),
    bid: row.bid_cents === null ? '' : bidInput(row.bid_cents),
    lost_reason: row.lost_reason ?? '',
  };
}

function bidInput(cents: number): string {
  const rest = cents % 100;
  const dollars = Math.floor(cents / 100);
  return rest === 0 ? String(dollars) : `${dollars}.${String(rest).padStart(2, '0')}`;
}

export function salesProblem(form: SalesForm): string {
  if (Array.from(form.next_action.trim()).length > NEXT_ACTION_MAX)
    return SALES_PROBLEMS.nextAction;
  if (parseChance(form.probability) === undefined) return SALES_PROBLEMS.chance;
  if (parseBid(form.bid) === undefined) return SALES_PROBLEMS.bid;
  return '';
}

export function salesRow(form: SalesForm): SalesRow {
  return {
    next_action: form.next_action.trim() || null,
    probability_pct: parseChance(form.probability) ?? null,
    bid_cents: parseBid(form.bid) ?? null,
    lost_reason: form.lost_reason || null,
  };
}
