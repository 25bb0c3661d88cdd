// The lead reports' periods, the answer of the report function as the page
// trusts it, and the bars of the three panels.
import { LOST_REASONS } from './leadValues';

export const PERIODS = [
  { value: '30d', label: 'Last 30 days' },
  { value: '90d', label: 'Last 90 days' },
  { value: 'year', label: 'This year' },
  { value: '12m', label: 'Last 12 months' },
] as const;

export type PeriodKey = (typeof PERIODS)[number]['value'];

const BACK_DAYS: Record<Exclude<PeriodKey, 'year'>, number> = { '30d': 29, '90d': 89, '12m': 364 };

/**
 * The first and last day of a period ending today. Days are counted back on
 * the calendar from noon UTC of today, so no time zone moves a bound.
 */
export function periodRange(period: PeriodKey, today: string): { from: string; to: string } {
  if (period === 'year') return { from: `${today.slice(0, 4)}-01-01`, to: today };
  const noon = new Date(`${today}T12:00:00Z`);
  noon.setUTCDate(noon.getUTCDate() - BACK_DAYS[period]);
  return { from: noon.toISOString().slice(0, 10), to: today };
}

export interface LeadReport {
  leads: number;
  emails: { sent: number; bounced: number; failed: number };
  win_rate_pct: number | null;
  won: number;
  lost: number;
  value_won_cents: number;
  pipeline_cents: number;
  weighted_pipeline_cents: number;
  avg_days_to_first_contact: number | null;
  by_source: Record<string, number>;
  by_city: Record<string, number>;
  lost_reasons: Record<string, number>;
}

const count = (value: unknown): number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= 0 ? value : 0;

const numberOrNull = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

function counts(value: unknown): Record<string, number> {
  const map: Record<string, number> = {};
  if (!value || typeof value !== 'object' || Array.isArray(value)) return map;
  for (const [key, n] of Object.entries(value as Record<string, unknown>)) {
    if (count(n) > 0) map[key] = count(n);
  }
  return map;
}

/** The report from the backend's answer; null when the answer is not a report. */
export function readReport(value: unknown): LeadReport | null {
  if (!value || typeof value !== 'object' || Array.isArray(value)) return null;
  const answer = value as Record<string, unknown>;
  if (typeof answer.leads !== 'number') return null;
  const emails = (answer.emails ?? {}) as Record<string, unknown>;
  return {
    leads: count(answer.leads),
    emails: {
      sent: count(emails.sent),
      bounced: count(emails.bounced),
      failed: count(emails.failed),
    },
    win_rate_pct: numberOrNull(answer.win_rate_pct),
    won: count(answer.won),
    lost: count(answer.lost),
    value_won_cents: count(answer.value_won_cents),
    pipeline_cents: count(answer.pipeline_cents),
    weighted_pipeline_cents: count(answer.weighted_pipeline_cents),
    avg_days_to_first_contact: numberOrNull(answer.avg_days_to_first_contact),
    by_source: counts(answer.by_source),
    by_city: counts(answer.by_city),
    lost_reasons: counts(answer.lost_reasons),
  };
}

export const SOURCE_LABELS: Record<string, string> = {
  permit: 'City permit',
  referral: 'Referral',
  repeat_gc: 'Repeat GC',
  website: 'Website',
  other: 'Other',
  unknown: 'Not set',
};

export const LOST_REASON_LABELS: Record<string, string> = {
  ...Object.fromEntries(LOST_REASONS.map((reason) => [reason.value, reason.label])),
  'not given': 'Not given',
};

/** A key's label; a key without one reads with its underscores as spaces. */
export function keyLabel(key: string, labels: Record<string, string> = {}): string {
  return labels[key] ?? key.replace(/_/g, ' ');
}

export interface Bar {
  key: string;
  label: string;
  count: number;
  /** Of the largest count, in whole percent. */
  widthPct: number;
}

/** Highest count first, ties by key; each bar's width against the largest count. */
export function bars(map: Record<string, number>, label: (key: string) => string): Bar[] {
  const entries = Object.entries(map).sort(
    ([keyA, a], [keyB, b]) => b - a || (keyA < keyB ? -1 : keyA > keyB ? 1 : 0),
  );
  const largest = Math.max(1, ...entries.map(([, n]) => n));
  return entries.map(([key, n]) => ({
    key,
    label: label(key),
    count: n,
    widthPct: Math.round((n / largest) * 100),
  }));
}

export function summaryLine(report: LeadReport): string {
  const { sent, bounced, failed } = report.emails;
  return (
    `${report.leads} lead${report.leads === 1 ? '' : 's'} created in this period. ` +
    `Emails: ${sent} sent, ${bounced} bounced, ${failed} not sent (opens and clicks are not tracked).`
  );
}
