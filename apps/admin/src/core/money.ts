// Money is integer cents everywhere; these are the only places that read or
// show it. Arithmetic on amounts never goes through floating point.

export const DOLLARS_PROBLEM = 'Type the value in dollars, e.g. 485000 or 485,000.50.';
export const TOO_LARGE = 'The value is too large.';
export const DECIMAL_COMMA_PROBLEM = 'Use a point for cents, e.g. 1850.00.';
/** One thousand million dollars. */
export const MAX_CENTS = 100_000_000_000;

export interface Parsed<T> {
  value: T | null;
  /** Empty when the entry is good. */
  problem: string;
}

const DOLLARS = /^(\d+)(?:\.(\d{1,2}))?$/;
const CENTS_AFTER_COMMA = /,\d{1,2}$/;

/**
 * Whether the text ends in cents written after a comma (1 850,00), as many
 * keyboards and cheques write them. Read as a thousands separator, the comma
 * would make the amount a hundred times larger, so it is asked about instead.
 */
export function hasDecimalComma(text: string): boolean {
  const compact = text.replace(/[\s$]/g, '');
  return !compact.includes('.') && CENTS_AFTER_COMMA.test(compact);
}

/** Reads dollars typed by a person (485,000.50, CA$1,234.5) as cents. */
export function parseDollars(text: string): Parsed<number> {
  if (hasDecimalComma(text)) return { value: null, problem: DECIMAL_COMMA_PROBLEM };
  const compact = text.replace(/[\s,$]/g, '').replace(/^ca/i, '');
  if (compact === '') return { value: null, problem: '' };
  const match = DOLLARS.exec(compact);
  if (!match) return { value: null, problem: DOLLARS_PROBLEM };
  const cents = BigInt(match[1]!) * 100n + BigInt((match[2] ?? '').padEnd(2, '0'));
  if (cents > BigInt(MAX_CENTS)) return { value: null, problem: TOO_LARGE };
  return { value: Number(cents), problem: '' };
}

const DOLLAR_FORMAT = new Intl.NumberFormat('en-CA', {
  style: 'currency',
  currency: 'CAD',
  currencyDisplay: 'narrowSymbol',
  maximumFractionDigits: 0,
});

function split(cents: number): { sign: string; dollars: number; rest: number } {
  const whole = Math.round(cents);
  const size = Math.abs(whole);
  return { sign: whole < 0 ? '-' : '', dollars: Math.floor(size / 100), rest: size % 100 };
}

function formatted(cents: number, alwaysCents: boolean): string {
  const { sign, dollars, rest } = split(cents);
  const decimals = alwaysCents || rest !== 0 ? `.${String(rest).padStart(2, '0')}` : '';
  return `${sign}${DOLLAR_FORMAT.format(dollars)}${decimals}`;
}

/** $485,000 or $485,000.50; empty without a value. */
export function wholeDollars(cents: number | null | undefined): string {
  return cents === null || cents === undefined ? '' : formatted(cents, false);
}

/** $485,000.00; no value shows as $0.00. */
export function moneyWithCents(cents: number | null | undefined): string {
  return formatted(cents ?? 0, true);
}

/** The dollars for an input box: 485000 or 485000.50; empty without a value. */
export function dollarsInput(cents: number | null | undefined): string {
  if (cents === null || cents === undefined) return '';
  const { sign, dollars, rest } = split(cents);
  return rest === 0 ? `${sign}${dollars}` : `${sign}${dollars}.${String(rest).padStart(2, '0')}`;
}
