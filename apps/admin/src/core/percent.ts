import type { Parsed } from './money';

// Percentages are integer basis points: 10 000 is 100 %.

export const PERCENT_PROBLEM = 'Type a percent, e.g. 30 or 32.5.';

const PERCENT = /^(\d+)(?:\.(\d{1,2}))?$/;

/** Reads a percent typed by a person as basis points, at most `max` whole percent. */
export function parsePercent(text: string, max = 100): Parsed<number> {
  const compact = text.replace(/[\s%]/g, '');
  if (compact === '') return { value: null, problem: '' };
  const match = PERCENT.exec(compact);
  if (!match) return { value: null, problem: PERCENT_PROBLEM };
  const points = BigInt(match[1]!) * 100n + BigInt((match[2] ?? '').padEnd(2, '0'));
  if (points > BigInt(Math.round(max * 100))) return { value: null, problem: `At most ${max} %.` };
  return { value: Number(points), problem: '' };
}

const WHOLE = new Intl.NumberFormat('en-CA', { maximumFractionDigits: 0 });

function plain(points: number, grouped: boolean): string {
  const whole = Math.round(points);
  const size = Math.abs(whole);
  const units = Math.floor(size / 100);
  const rest = size % 100;
  const decimals = rest === 0 ? '' : `.${String(rest).padStart(2, '0').replace(/0$/, '')}`;
  return `${whole < 0 ? '-' : ''}${grouped ? WHOLE.format(units) : units}${decimals}`;
}

/** 5 % or 32.5 %; empty without a value. */
export function percentText(points: number | null | undefined): string {
  return points === null || points === undefined ? '' : `${plain(points, true)} %`;
}

/** The percent for an input box: 32.5; empty without a value. */
export function percentInput(points: number | null | undefined): string {
  return points === null || points === undefined ? '' : plain(points, false);
}
