import { MAX_CENTS } from '../core/money';

// The arithmetic of estimates, change orders and invoices. The database holds
// the same rules (app.line_amount_cents, app.tax_cents, app.document_sums,
// app.progress_amount), and moneyCases.json is checked against both, so a
// preview and the stored figures never differ by a cent.
//
// Every product is taken in BigInt: a quantity in thousandths times a price in
// cents passes 2^53 long before it passes the largest line we accept.

export const TAX_CODES = ['gst', 'gst_pst', 'none'] as const;
export type TaxCode = (typeof TAX_CODES)[number];

const TAX_LABELS: Record<TaxCode, string> = { gst: 'GST', gst_pst: 'GST + PST', none: 'No tax' };

export function isTaxCode(code: string): code is TaxCode {
  return (TAX_CODES as readonly string[]).includes(code);
}

/** "GST", "GST + PST", "No tax"; a code outside the list shows as itself. */
export function taxLabel(code: string): string {
  return isTaxCode(code) ? TAX_LABELS[code] : code;
}

/**
 * numerator ÷ denominator to a whole number, halves away from zero: "half up"
 * for every figure a person can type, and a credit rounds as the mirror of
 * the same charge.
 */
export function roundDivide(numerator: bigint, denominator: bigint): bigint {
  const size = numerator < 0n ? -numerator : numerator;
  const rounded = (2n * size + denominator) / (2n * denominator);
  return numerator < 0n ? -rounded : rounded;
}

const DECIMAL = /^([+-]?)(\d*)(?:\.(\d*))?(?:e([+-]?\d+))?$/i;

/**
 * A quantity as whole thousandths, rounded half up. Read from its decimal
 * text so that 0.0005 is exactly half a thousandth, as the database sees it.
 */
export function quantityThousandths(quantity: number | string): bigint | null {
  const text = typeof quantity === 'number' ? String(quantity) : quantity.trim();
  const match = DECIMAL.exec(text);
  if (!match || (match[2] === '' && (match[3] ?? '') === '')) return null;
  const digits = `${match[2]}${match[3] ?? ''}`;
  // The decimal point moves right by 3 (thousandths) plus the exponent.
  const shift = 3 - (match[3] ?? '').length + Number(match[4] ?? '0');
  const scaled = BigInt(digits || '0');
  const sign = match[1] === '-' ? -1n : 1n;
  if (shift >= 0) return sign * scaled * 10n ** BigInt(shift);
  return roundDivide(sign * scaled, 10n ** BigInt(-shift));
}

export const LINE_TOO_LARGE = 'The line amount is too large.';

/**
 * The amount of a line: quantity in thousandths × unit price ÷ 1000, to a
 * whole cent. Null when the quantity is not a number or the amount passes
 * one thousand million dollars.
 */
export function lineAmountCents(quantity: number | string, unitPriceCents: number): number | null {
  const thousandths = quantityThousandths(quantity);
  if (thousandths === null || !Number.isSafeInteger(unitPriceCents)) return null;
  const amount = roundDivide(thousandths * BigInt(unitPriceCents), 1000n);
  if (amount > BigInt(MAX_CENTS) || amount < -BigInt(MAX_CENTS)) return null;
  return Number(amount);
}

/** Tax on an amount at a rate in basis points, to a whole cent. */
export function taxCents(baseCents: number, rateBp: number): number {
  return Number(roundDivide(BigInt(baseCents) * BigInt(rateBp), 10_000n));
}

export interface SumLine {
  amount_cents: number;
  tax_code: string;
}

export interface DocumentSums {
  subtotal_cents: number;
  gst_cents: number;
  pst_cents: number;
  total_cents: number;
}

/**
 * Subtotal, GST, PST and total of a document. Each tax is rounded once over
 * its whole base, never per line.
 */
export function documentSums(lines: SumLine[], gstRateBp: number, pstRateBp: number): DocumentSums {
  let subtotal = 0;
  let gstBase = 0;
  let pstBase = 0;
  for (const line of lines) {
    subtotal += line.amount_cents;
    if (line.tax_code !== 'none') gstBase += line.amount_cents;
    if (line.tax_code === 'gst_pst') pstBase += line.amount_cents;
  }
  const gst = taxCents(gstBase, gstRateBp);
  const pst = taxCents(pstBase, pstRateBp);
  return {
    subtotal_cents: subtotal,
    gst_cents: gst,
    pst_cents: pst,
    total_cents: subtotal + gst + pst,
  };
}

export const BELOW_BILLED = 'Lower than what is already billed.';

export interface ContractLineValue {
  amount_cents: number;
  billed_cents: number;
}

/**
 * What a progress line bills on a contract line at `progressBp` complete to
 * date: the share of its value less what is billed on it already. Billing
 * back below that gives 0 and the problem. A credit line (a change order that
 * takes work off) mirrors this: its amounts are 0 or less.
 */
export function progressAmount(
  line: ContractLineValue,
  progressBp: number,
): { amount_cents: number; problem: string } {
  const toDate = Number(roundDivide(BigInt(line.amount_cents) * BigInt(progressBp), 10_000n));
  const amount = toDate - line.billed_cents;
  const wrongWay = line.amount_cents < 0 ? amount > 0 : amount < 0;
  return wrongWay
    ? { amount_cents: 0, problem: BELOW_BILLED }
    : { amount_cents: amount, problem: '' };
}
