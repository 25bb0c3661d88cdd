import { describe, expect, it } from 'vitest';
import { documentSums, progressAmount } from './billingMath';
import {
  balanceToFinish,
  billedToDate,
  holdbackCents,
  holdbackDates,
  holdbackSums,
  type ProgressBillingRow,
} from './holdback';
import cases from './holdbackCases.json';

// The same worked examples are billed for real by the database in
// backend/db/tests/billing/holdback.sql: a figure that passes here and fails
// there is a cent the preview and the sent invoice disagree on.

describe('holdback cases', () => {
  it.each(cases.lineHoldbacks)('holdback: $why', (c) => {
    expect(holdbackCents(c.amount_cents, c.rate_bp)).toBe(c.holdback_cents);
  });

  it.each(cases.dates)('dates: $why', (c) => {
    expect(holdbackDates(c.completed_on)).toEqual({
      release_on: c.release_on,
      lien_deadline: c.lien_deadline,
    });
  });

  it('bills the contract invoice by invoice, each from what the ones before billed', () => {
    const billed = new Map<number, number>();
    let held = 0;
    for (const invoice of cases.invoices) {
      const rows: ProgressBillingRow[] = invoice.rows.map(({ position }) => {
        const line = cases.contract.find((c) => c.position === position)!;
        const before = billed.get(position) ?? 0;
        const { amount_cents, problem } = progressAmount(
          { amount_cents: line.amount_cents, billed_cents: before },
          invoice.progress_bp,
        );
        expect(problem).toBe('');
        billed.set(position, before + amount_cents);
        return {
          position,
          description: line.description,
          tax_code: line.tax_code,
          contract_value_cents: line.amount_cents,
          billed_before_cents: before,
          this_invoice_cents: amount_cents,
          holdback_cents: holdbackCents(amount_cents, cases.holdback_rate_bp),
          progress_to_date_bp: invoice.progress_bp,
        };
      });
      expect(
        rows.map((row) => ({
          position: row.position,
          billed_before_cents: row.billed_before_cents,
          this_invoice_cents: row.this_invoice_cents,
          billed_to_date_cents: billedToDate(row),
          balance_to_finish_cents: balanceToFinish(row),
          holdback_cents: row.holdback_cents,
        })),
        invoice.why,
      ).toEqual(invoice.rows);
      const sums = holdbackSums(
        rows.map((row) => ({ amount_cents: row.this_invoice_cents, tax_code: row.tax_code })),
        cases.gst_rate_bp,
        cases.pst_rate_bp,
        cases.holdback_rate_bp,
      );
      expect(sums, invoice.why).toEqual({
        work_cents: invoice.work_cents,
        holdback_cents: invoice.holdback_cents,
        subtotal_cents: invoice.subtotal_cents,
        gst_cents: invoice.gst_cents,
        pst_cents: invoice.pst_cents,
        total_cents: invoice.total_cents,
      });
      held += sums.holdback_cents;
      expect(held, invoice.why).toBe(invoice.held_after_cents);
    }
  });

  it('releases what was held with its taxes charged then', () => {
    const { release } = cases;
    expect(release.lines.reduce((sum, line) => sum + line.amount_cents, 0)).toBe(
      cases.invoices.at(-1)!.held_after_cents,
    );
    expect(documentSums(release.lines, cases.gst_rate_bp, cases.pst_rate_bp)).toEqual({
      subtotal_cents: release.subtotal_cents,
      gst_cents: release.gst_cents,
      pst_cents: release.pst_cents,
      total_cents: release.total_cents,
    });
  });
});

describe('holdback rules', () => {
  it('keeps nothing and sums as any document without a holdback', () => {
    const lines = [
      { amount_cents: 12_345, tax_code: 'gst' },
      { amount_cents: 700, tax_code: 'none' },
    ];
    expect(holdbackSums(lines, 500, 700, null)).toEqual({
      ...documentSums(lines, 500, 700),
      work_cents: 13_045,
      holdback_cents: 0,
    });
  });

  it('has no dates without a real completion date', () => {
    for (const date of [null, '', '2026-02-30', 'soon']) expect(holdbackDates(date)).toBeNull();
  });
});
