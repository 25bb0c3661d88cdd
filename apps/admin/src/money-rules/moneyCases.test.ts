import { describe, expect, it } from 'vitest';
import {
  BELOW_BILLED,
  documentSums,
  lineAmountCents,
  progressAmount,
  taxCents,
} from './billingMath';
import cases from './moneyCases.json';

// The same table is checked against the database's functions in
// backend/db/tests/money_rules.sql: a case that passes here and fails there
// is a cent the preview and the stored document disagree on.

describe('money cases', () => {
  it.each(cases.lineAmounts)('line amount: $why', (c) => {
    expect(lineAmountCents(c.quantity, c.unit_price_cents)).toBe(c.amount_cents);
  });

  it.each(cases.taxes)('tax: $why', (c) => {
    expect(taxCents(c.base_cents, c.rate_bp)).toBe(c.tax_cents);
  });

  it.each(cases.documents)('document sums: $why', (c) => {
    const lines = c.lines.map((line) => ({
      amount_cents: lineAmountCents(line.quantity, line.unit_price_cents)!,
      tax_code: line.tax_code,
    }));
    expect(documentSums(lines, c.gst_rate_bp, c.pst_rate_bp)).toEqual({
      subtotal_cents: c.subtotal_cents,
      gst_cents: c.gst_cents,
      pst_cents: c.pst_cents,
      total_cents: c.total_cents,
    });
  });

  it.each(cases.progress)('progress: $why', (c) => {
    const result = progressAmount(
      { amount_cents: c.amount_cents, billed_cents: c.billed_cents },
      c.progress_bp,
    );
    expect(result).toEqual({
      amount_cents: c.progress_cents,
      problem: c.below_billed ? BELOW_BILLED : '',
    });
  });
});

describe('line amounts from stored quantities', () => {
  it('reads a number the way its decimal text reads', () => {
    // 0.0005 × 1000 in floating point is not exactly one half.
    expect(lineAmountCents(1.0005, 10_000)).toBe(10_010);
    expect(lineAmountCents(2.5, 1001)).toBe(2503);
    expect(lineAmountCents(1e-4, 1_000_000)).toBe(0);
    expect(lineAmountCents(5e-4, 1_000_000)).toBe(1000);
  });

  it('gives no amount for a quantity that is not a number', () => {
    for (const quantity of ['', '.', 'abc', '1.2.3', Number.NaN]) {
      expect(lineAmountCents(quantity, 100)).toBeNull();
    }
  });
});
