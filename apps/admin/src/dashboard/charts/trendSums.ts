// Summing raw rows into buckets in one pass, refusing any total that could be
// wrong, and writing the sums the way the charts show them.
import { daysBetween } from '../../core/dates';
import type { Bucket } from './trendRanges';
import { isRealDate } from './trendRanges';

export type SumMode = 'count' | 'cents' | 'hours';

export const CHANGED = 'The records changed during loading. Refresh to try again.';
export const INVALID =
  'Some records have missing or invalid dates or values. No partial total is shown.';
export const TOO_LARGE = 'The total is too large to display accurately. No partial total is shown.';

export interface SumRow {
  id: string;
  /** The row's day, YYYY-MM-DD. */
  date: unknown;
  /** Cents or hours; ignored when counting. */
  value?: unknown;
}

/** A lead's day: its creation time less 7 hours (BC time, UTC−7), as a date. */
export function bcDate(createdAt: unknown): string | null {
  if (typeof createdAt !== 'string') return null;
  const time = Date.parse(createdAt);
  if (Number.isNaN(time)) return null;
  return new Date(time - 7 * 3_600_000).toISOString().slice(0, 10);
}

/**
 * One total per bucket. Buckets are contiguous days in order, so each row's
 * bucket is found by its day's offset from the first bucket's start.
 */
export function sumIntoBuckets(
  rows: readonly SumRow[],
  buckets: readonly Bucket[],
  mode: SumMode,
): number[] {
  const totals = buckets.map(() => 0);
  if (buckets.length === 0) return totals;
  const first = buckets[0]!.start;
  const dayToBucket: number[] = [];
  buckets.forEach((bucket, at) => {
    const from = daysBetween(first, bucket.start) ?? 0;
    const to = daysBetween(first, bucket.end) ?? 0;
    for (let day = from; day <= to; day++) dayToBucket[day] = at;
  });

  const seen = new Set<string>();
  for (const row of rows) {
    if (seen.has(row.id)) throw new Error(CHANGED);
    seen.add(row.id);
    const date = typeof row.date === 'string' ? row.date : '';
    const offset = isRealDate(date) ? daysBetween(first, date) : null;
    const at = offset === null ? undefined : dayToBucket[offset];
    if (at === undefined) throw new Error(INVALID);
    let amount = 1;
    if (mode !== 'count') {
      amount = typeof row.value === 'number' ? row.value : Number.NaN;
      const fine = mode === 'cents' ? Number.isSafeInteger(amount) : Number.isFinite(amount);
      if (!fine) throw new Error(INVALID);
    }
    const total = totals[at]! + amount;
    const fits = mode === 'cents' ? Number.isSafeInteger(total) : Number.isFinite(total);
    if (!fits) throw new Error(TOO_LARGE);
    totals[at] = total;
  }
  return mode === 'hours' ? totals.map((total) => Math.round(total * 100) / 100) : totals;
}

const CURRENCY = new Intl.NumberFormat('en-CA', {
  style: 'currency',
  currency: 'CAD',
  currencyDisplay: 'narrowSymbol',
  minimumFractionDigits: 2,
  maximumFractionDigits: 2,
});
const WHOLE_CURRENCY = new Intl.NumberFormat('en-CA', {
  style: 'currency',
  currency: 'CAD',
  currencyDisplay: 'narrowSymbol',
  maximumFractionDigits: 0,
});
const COMPACT_CURRENCY = new Intl.NumberFormat('en-CA', {
  style: 'currency',
  currency: 'CAD',
  currencyDisplay: 'narrowSymbol',
  notation: 'compact',
  maximumFractionDigits: 1,
});
const PLAIN = new Intl.NumberFormat('en-CA', { maximumFractionDigits: 2 });
const COMPACT = new Intl.NumberFormat('en-CA', { notation: 'compact', maximumFractionDigits: 1 });

export type ValueKind = 'money' | 'count' | 'hours';

/** A chart value: $1,250 or $1,250.50 for money (cents), 12.5 or 12.5 h otherwise. */
export function chartValue(value: number, kind: ValueKind, compact = false): string {
  if (kind === 'money') {
    const dollars = value / 100;
    if (compact) return COMPACT_CURRENCY.format(dollars);
    return Number.isInteger(dollars) ? WHOLE_CURRENCY.format(dollars) : CURRENCY.format(dollars);
  }
  const text = (compact ? COMPACT : PLAIN).format(value);
  return kind === 'hours' ? `${text} h` : text;
}

/** The top of the value axis: the first of 1, 2, 2.5, 5, 10 × a power of ten at least 1.08 × the largest value. */
export function axisMaximum(largest: number): number {
  if (!(largest > 0)) return 1;
  const power = 10 ** Math.floor(Math.log10(largest));
  const needed = 1.08 * largest;
  for (const step of [1, 2, 2.5, 5, 10]) {
    if (step * power >= needed) return step * power;
  }
  return 20 * power;
}
