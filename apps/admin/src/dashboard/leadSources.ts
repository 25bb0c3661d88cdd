// "Lead sources": the leads of the last 26 weeks by where they came from,
// week by week, as rows of dots.
import { daysBetween } from '../core/dates';
import type { LeadSource } from '../core/shell/routes';
import { addDays } from '../hours/payPeriod';
import { monthShort } from './dateLabels';
import { bcDate } from './charts/trendSums';
import { mondayOf } from './charts/trendRanges';

export const WEEKS = 26;

export const SOURCE_LABELS: ReadonlyArray<[LeadSource, string]> = [
  ['permit', 'City permit'],
  ['referral', 'Referral'],
  ['repeat_gc', 'Repeat GC'],
  ['website', 'Website'],
  ['other', 'Other'],
  ['none', 'No source'],
];

/** The Mondays of the 26 weeks that end with this week. */
export function sourceWeeks(today: string): string[] {
  const first = addDays(mondayOf(today), -7 * (WEEKS - 1));
  return Array.from({ length: WEEKS }, (_, at) => addDays(first, 7 * at));
}

/** The filter of the leads to read: created since the first Monday, 07:00 UTC (midnight in BC). */
export function sourceFilter(companyId: string, today: string): string {
  const since = `${sourceWeeks(today)[0]}T07:00:00Z`;
  return `tenant_id=eq.${encodeURIComponent(companyId)}&created_at=gte.${encodeURIComponent(since)}`;
}

export interface SourceRow {
  source: LeadSource;
  label: string;
  total: number;
  weeks: number[];
}

export interface SourceSummary {
  /** Every source with leads, most first. */
  rows: SourceRow[];
  /** The largest week of any source. */
  maximum: number;
  leads: number;
}

function sourceOf(value: unknown): LeadSource {
  if (value === null || value === undefined || value === '') return 'none';
  const known = SOURCE_LABELS.find(([key]) => key === value && key !== 'none');
  return known ? known[0] : 'other';
}

export function sourceSummary(
  leads: ReadonlyArray<{ source?: unknown; created_at?: unknown }>,
  today: string,
): SourceSummary {
  const first = sourceWeeks(today)[0]!;
  const counts = new Map<LeadSource, number[]>();
  let total = 0;
  for (const lead of leads) {
    const day = bcDate(lead.created_at);
    const offset = day === null ? null : daysBetween(first, day);
    if (offset === null || offset < 0) continue;
    const week = Math.floor(offset / 7);
    if (week >= WEEKS) continue;
    const source = sourceOf(lead.source);
    const weeks = counts.get(source) ?? new Array<number>(WEEKS).fill(0);
    weeks[week]! += 1;
    counts.set(source, weeks);
    total += 1;
  }
  const order = SOURCE_LABELS.map(([key]) => key);
  const rows = SOURCE_LABELS.flatMap(([source, label]) => {
    const weeks = counts.get(source);
    return weeks ? [{ source, label, weeks, total: weeks.reduce((a, b) => a + b, 0) }] : [];
  }).sort((a, b) => b.total - a.total || order.indexOf(a.source) - order.indexOf(b.source));
  const maximum = Math.max(0, ...rows.flatMap((row) => row.weeks));
  return { rows, maximum, leads: total };
}

/** A week's dot diameter in px: 3 when nothing, else 2 × (3 + 6 × √(week ÷ maximum)). */
export function dotDiameter(week: number, maximum: number): number {
  if (week === 0 || maximum === 0) return 3;
  return 2 * (Math.round((3 + 6 * Math.sqrt(week / maximum)) * 10) / 10);
}

/**
 * Month names over the weeks: at the first week and wherever the month
 * changes; the first goes when the second follows it within 3 weeks.
 */
export function monthLabels(mondays: readonly string[]): Array<{ at: number; label: string }> {
  const labels: Array<{ at: number; label: string }> = [];
  mondays.forEach((monday, at) => {
    if (at === 0 || monday.slice(0, 7) !== mondays[at - 1]!.slice(0, 7)) {
      labels.push({ at, label: monthShort(monday) });
    }
  });
  if (labels.length > 1 && labels[1]!.at - labels[0]!.at < 3) labels.shift();
  return labels;
}
