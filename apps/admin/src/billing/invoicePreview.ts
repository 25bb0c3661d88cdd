import type { DocumentCustomer, DocumentFact, DocumentHoldback } from '../documents/documentModel';
import type { DocumentSums } from '../money-rules/billingMath';
import { holdbackCents, holdbackSums, withHoldback } from '../money-rules/holdback';
import type { StoredLine } from '../money-rules/lineRows';
import type { ContractLine } from './ContractView';
import { previewLines } from './documentRules';
import { addDays, type Invoice, type InvoiceForm, progressRows } from './invoiceRules';
import type { LookupCustomer } from './lookups';

// What an invoice page shows of its document: a draft priced from its form
// at today's rates, a sent invoice exactly as it was stored.

export interface InvoiceShown {
  lines: StoredLine[];
  gstRateBp: number;
  pstRateBp: number;
  sums: DocumentSums;
  /** The payment terms in days, for the facts and the wording's [days]. */
  termsDays: number;
  facts: DocumentFact[];
  customer: DocumentCustomer | null;
  /** A draft's holdback as it would be sent; null without one (a sent invoice's is in its snapshot). */
  holdback: DocumentHoldback | null;
}

/** The terms box as a number of days; 0 while it holds no whole number. */
export function typedTerms(text: string): number {
  const trimmed = text.trim();
  return /^\d+$/.test(trimmed) ? Number(trimmed) : 0;
}

/** A draft's lines as printed: the progress on each contract line with a percent, then the extra rows. */
export function draftInvoiceLines(contract: ContractLine[], form: InvoiceForm): StoredLine[] {
  return [
    ...progressRows(contract, form.percents)
      .filter((row) => row.bp !== null)
      .map((row) => ({
        position: 0,
        description: row.line.description,
        quantity: null,
        unit: null,
        unit_price_cents: null,
        amount_cents: row.amount,
        tax_code: row.line.tax_code,
        contract_line_id: row.line.id,
        progress_to_date_bp: row.bp,
      })),
    ...previewLines(form.rows),
  ].map((line, index) => ({ ...line, position: index + 1 }));
}

export interface InvoiceShownInput {
  invoice: Invoice;
  storedLines: StoredLine[];
  contract: ContractLine[];
  form: InvoiceForm;
  /** The company's current rates, which a draft is priced at. */
  rates: { gst_rate_bp: number; pst_rate_bp: number };
  /** The invoice date chosen in the send dialog (a draft's), maybe not a date yet. */
  issueDate: string;
  customers: LookupCustomer[];
  /** The project's holdback rate today, which a draft is priced at; null when it keeps none. */
  holdbackRateBp?: number | null;
  /** What sent invoices of the project hold now, before this one. */
  heldCents?: number | null;
}

/** A draft's holdback: every contract line as this invoice would leave it. */
export function draftHoldback(
  contract: ContractLine[],
  form: InvoiceForm,
  rateBp: number,
  workCents: number,
  keptCents: number,
  heldCents: number | null,
): DocumentHoldback {
  return {
    rate_bp: rateBp,
    work_cents: workCents,
    holdback_cents: keptCents,
    held_cents: heldCents === null ? null : heldCents + keptCents,
    progress: progressRows(contract, form.percents).map((row) => {
      const billed = row.bp === null ? 0 : row.amount;
      return {
        position: row.line.position,
        description: row.line.description,
        tax_code: row.line.tax_code,
        contract_value_cents: row.line.amount_cents,
        billed_before_cents: row.line.billed_cents,
        this_invoice_cents: billed,
        holdback_cents: holdbackCents(billed, rateBp),
        progress_to_date_bp: row.bp,
      };
    }),
  };
}

export function invoiceShown(input: InvoiceShownInput): InvoiceShown {
  const { invoice, form } = input;
  const draft = invoice.status === 'draft';
  const chosen =
    input.customers.find((c) => c.id === (draft ? form.customerId : invoice.customer_id)) ?? null;
  if (draft) {
    const rate = input.holdbackRateBp ?? null;
    const lines = withHoldback(draftInvoiceLines(input.contract, form), rate);
    const { gst_rate_bp, pst_rate_bp } = input.rates;
    const terms = typedTerms(form.terms);
    const ref = form.customerRef.trim();
    const { work_cents, holdback_cents, ...sums } = holdbackSums(
      lines,
      gst_rate_bp,
      pst_rate_bp,
      rate,
    );
    return {
      lines,
      gstRateBp: gst_rate_bp,
      pstRateBp: pst_rate_bp,
      sums,
      holdback:
        rate === null
          ? null
          : draftHoldback(
              input.contract,
              form,
              rate,
              work_cents,
              holdback_cents,
              input.heldCents ?? null,
            ),
      termsDays: terms,
      facts: [
        { label: 'Invoice date', value: input.issueDate, isDate: true },
        // Empty while the date is not one (or the terms pass any date): never a failure.
        { label: 'Due date', value: addDays(input.issueDate, terms), isDate: true },
        { label: 'Terms', value: `Net ${terms}` },
        ...(ref ? [{ label: 'Your reference', value: ref }] : []),
      ],
      customer: chosen,
    };
  }
  const terms = invoice.terms_days ?? 0;
  return {
    lines: input.storedLines,
    gstRateBp: invoice.gst_rate_bp,
    pstRateBp: invoice.pst_rate_bp,
    sums: {
      subtotal_cents: invoice.subtotal_cents,
      gst_cents: invoice.gst_cents,
      pst_cents: invoice.pst_cents,
      total_cents: invoice.total_cents,
    },
    termsDays: terms,
    facts: [
      { label: 'Invoice date', value: invoice.issue_date ?? '', isDate: true },
      { label: 'Due date', value: invoice.due_date ?? '', isDate: true },
      { label: 'Terms', value: `Net ${terms}` },
      ...(invoice.customer_ref ? [{ label: 'Your reference', value: invoice.customer_ref }] : []),
    ],
    customer: invoice.bill_to ? (invoice.bill_to as unknown as DocumentCustomer) : chosen,
    holdback: null,
  };
}
