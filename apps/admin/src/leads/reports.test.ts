import { describe, expect, it } from 'vitest';
import {
  bars,
  keyLabel,
  LOST_REASON_LABELS,
  periodRange,
  readReport,
  SOURCE_LABELS,
  summaryLine,
  type PeriodKey,
} from './reports';

describe('report periods', () => {
  it.each([
    ['30d', '2026-03-01', '2026-01-31'],
    ['90d', '2026-03-01', '2025-12-02'],
    ['year', '2026-03-01', '2026-01-01'],
    ['12m', '2026-03-01', '2025-03-02'],
    ['12m', '2024-12-31', '2024-01-02'],
  ])('%s on %s starts on %s', (period, today, from) => {
    expect(periodRange(period as PeriodKey, today)).toEqual({ from, to: today });
  });
});

describe('report bars', () => {
  it('sorts by count, ties by key, widths against the largest', () => {
    expect(
      bars({ referral: 3, permit: 3, website: 1, unknown: 2 }, (key) =>
        keyLabel(key, SOURCE_LABELS),
      ),
    ).toEqual([
      { key: 'permit', label: 'City permit', count: 3, widthPct: 100 },
      { key: 'referral', label: 'Referral', count: 3, widthPct: 100 },
      { key: 'unknown', label: 'Not set', count: 2, widthPct: 67 },
      { key: 'website', label: 'Website', count: 1, widthPct: 33 },
    ]);
    expect(bars({}, (key) => key)).toEqual([]);
  });

  it.each([
    ['went_elsewhere', 'Went elsewhere'],
    ['not given', 'Not given'],
    ['bad_timing', 'bad timing'],
  ])('labels the lost reason %j as %j', (key, label) => {
    expect(keyLabel(key, LOST_REASON_LABELS)).toBe(label);
  });
});

describe('the report answer', () => {
  it('reads the counts it trusts and refuses what is not a report', () => {
    const report = readReport({
      leads: 1,
      emails: { sent: 2, bounced: 0 },
      win_rate_pct: null,
      won: 0,
      lost: 0,
      value_won_cents: 0,
      pipeline_cents: 4_000_000,
      weighted_pipeline_cents: 1_320_000,
      avg_days_to_first_contact: 1.5,
      by_source: { unknown: 1, odd: 'x' },
      by_city: {},
      lost_reasons: {},
    })!;
    expect(report.by_source).toEqual({ unknown: 1 });
    expect(report.emails).toEqual({ sent: 2, bounced: 0, failed: 0 });
    expect(summaryLine(report)).toBe(
      '1 lead created in this period. Emails: 2 sent, 0 bounced, 0 not sent (opens and clicks are not tracked).',
    );
    expect(readReport([])).toBeNull();
    expect(readReport({ leads: '3' })).toBeNull();
  });
});
