import { type DocumentSums, documentSums, roundDivide, type SumLine } from './billingMath';
import { addDays } from './calendarDays';

// Holdback on a construction contract (BC's Builders Lien Act): a progress
// invoice keeps back a share of the work it bills, line by line, and asks
// for the rest; GST and PST are charged on what is asked for now, and on the
// holdback when it is released. The database holds the same rules
// (app.holdback_cents, app.holdback_sums, app.holdback_dates), and
// holdbackCases.json is checked against both.

/** Days from completion until the holdback is due for release, and until a lien must be filed. */
export const RELEASE_DAYS = 55;
export const LIEN_DAYS = 45;

/** The holdback kept on an amount at a rate in basis points, to a whole cent. */
export function holdbackCents(amountCents: number, rateBp: number): number {
  return Number(roundDivide(BigInt(amountCents) * BigInt(rateBp), 10_000n));
}

export interface HoldbackSums extends DocumentSums {
  /** The work billed, before the holdback (the sum of the lines). */
  work_cents: number;
  holdback_cents: number;
}

/**
 * The sums of an invoice that keeps a holdback at `rateBp` (null: none): the
 * subtotal is what is due before tax, the work less what each line keeps,
 * and the taxes are on that. Without a holdback these are the document sums.
 */
export function holdbackSums(
  lines: SumLine[],
  gstRateBp: number,
  pstRateBp: number,
  rateBp: number | null,
): HoldbackSums {
  let work = 0;
  let kept = 0;
  const due = lines.map((line) => {
    const held = rateBp === null ? 0 : holdbackCents(line.amount_cents, rateBp);
    work += line.amount_cents;
    kept += held;
    return { amount_cents: line.amount_cents - held, tax_code: line.tax_code };
  });
  return { ...documentSums(due, gstRateBp, pstRateBp), work_cents: work, holdback_cents: kept };
}

/** Each line with what it keeps; null on every line when there is no holdback. */
export function withHoldback<Line extends SumLine>(
  lines: Line[],
  rateBp: number | null,
): Array<Line & { holdback_cents: number | null }> {
  return lines.map((line) => ({
    ...line,
    holdback_cents: rateBp === null ? null : holdbackCents(line.amount_cents, rateBp),
  }));
}

export interface HoldbackDates {
  release_on: string;
  lien_deadline: string;
}

/** The dates that follow completion; null without a real completion date. */
export function holdbackDates(completedOn: string | null | undefined): HoldbackDates | null {
  const release = addDays(completedOn ?? '', RELEASE_DAYS);
  if (!release) return null;
  return { release_on: release, lien_deadline: addDays(completedOn!, LIEN_DAYS) };
}

/** A contract line as a progress invoice with a holdback stands on it. */
export interface ProgressBillingRow {
  position: number;
  description: string;
  tax_code: string;
  contract_value_cents: number;
  billed_before_cents: number;
  this_invoice_cents: number;
  holdback_cents: number;
  /** The percent complete to date this invoice bills at; null when it leaves the line out. */
  progress_to_date_bp: number | null;
}

export const billedToDate = (row: ProgressBillingRow) =>
  row.billed_before_cents + row.this_invoice_cents;

export const balanceToFinish = (row: ProgressBillingRow) =>
  row.contract_value_cents - billedToDate(row);

export interface ProgressBillingTotals {
  contract_value_cents: number;
  billed_before_cents: number;
  this_invoice_cents: number;
  billed_to_date_cents: number;
  balance_to_finish_cents: number;
  holdback_cents: number;
}

/** The totals the customer checks, over every contract line. */
export function progressBillingTotals(rows: ProgressBillingRow[]): ProgressBillingTotals {
  const sum = (figure: (row: ProgressBillingRow) => number) =>
    rows.reduce((total, row) => total + figure(row), 0);
  return {
    contract_value_cents: sum((row) => row.contract_value_cents),
    billed_before_cents: sum((row) => row.billed_before_cents),
    this_invoice_cents: sum((row) => row.this_invoice_cents),
    billed_to_date_cents: sum(billedToDate),
    balance_to_finish_cents: sum(balanceToFinish),
    holdback_cents: sum((row) => row.holdback_cents),
  };
}
