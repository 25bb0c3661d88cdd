import { DECIMAL_COMMA_PROBLEM, moneyWithCents, parseDollars } from '../core/money';
import { parsePercent, percentInput } from '../core/percent';
import { isRealDate } from '../core/dates';
import { addDays } from '../money-rules/calendarDays';
import { cleanSearchTerm, PAGE_SIZE, pageNumber } from '../core/paging';
import { progressAmount } from '../money-rules/billingMath';
import type { ContractLine } from './ContractView';
import type { StatusShown } from './documentRules';
import { type EditableLine, type StoredLine, rowsToLines } from '../money-rules/lineRows';

// The invoice page's rules that need no screen: its pill, the progress rows
// against the contract, what a save sends, the cheque checks and the list query.

export { addDays };

export const INVOICE_COLUMNS =
  'id,tenant_id,document_template_id,document_config,document_content,document_snapshot,project_id,customer_id,status,number_text,customer_ref,issue_date,terms_days,due_date,gst_rate_bp,pst_rate_bp,subtotal_cents,gst_cents,pst_cents,total_cents,paid_cents,bill_to,notes,void_reason,voided_at,created_at,updated_at,kind,holdback_rate_bp,holdback_cents';

export interface Invoice {
  id: string;
  tenant_id: string;
  document_template_id: string | null;
  document_config: unknown;
  document_content: unknown;
  document_snapshot: unknown;
  project_id: string;
  customer_id: string | null;
  status: string;
  number_text: string | null;
  customer_ref: string | null;
  issue_date: string | null;
  terms_days: number | null;
  due_date: string | null;
  gst_rate_bp: number;
  pst_rate_bp: number;
  subtotal_cents: number;
  gst_cents: number;
  pst_cents: number;
  total_cents: number;
  paid_cents: number;
  bill_to: Record<string, unknown> | null;
  notes: string | null;
  void_reason: string | null;
  voided_at: string | null;
  created_at: string;
  updated_at: string;
  /** `holdback_release` for the invoice that releases a project's holdback; absent means a progress invoice. */
  kind?: string;
  /** The holdback rate a progress invoice was priced at; null when it keeps none. */
  holdback_rate_bp?: number | null;
  holdback_cents?: number;
}

/** What the Invoices list shows, and so all it reads: never a sent copy's whole snapshot. */
export const INVOICE_LIST_COLUMNS =
  'id,project_id,customer_id,status,number_text,issue_date,due_date,total_cents,paid_cents,bill_to';

export type InvoiceRow = Pick<
  Invoice,
  | 'id'
  | 'project_id'
  | 'customer_id'
  | 'status'
  | 'number_text'
  | 'issue_date'
  | 'due_date'
  | 'total_cents'
  | 'paid_cents'
  | 'bill_to'
>;

export interface Payment {
  id: string;
  invoice_id: string;
  method: string;
  reference: string;
  received_on: string;
  amount_cents: number;
  note: string | null;
  recorded_at: string;
  voided_at: string | null;
  void_reason: string | null;
}

/** An invoice's pill, in the order the conditions are checked; today is YYYY-MM-DD. */
export function invoiceStatus(
  invoice: Pick<Invoice, 'status' | 'total_cents' | 'paid_cents' | 'due_date'>,
  today: string,
): StatusShown {
  if (invoice.status === 'draft') return { label: 'Draft', tone: 'off' };
  if (invoice.status === 'void') return { label: 'Void', tone: 'off' };
  const partly = invoice.paid_cents > 0;
  if (invoice.total_cents - invoice.paid_cents <= 0) return { label: 'Paid', tone: 'ok' };
  if (invoice.due_date && invoice.due_date < today) {
    return { label: partly ? 'Overdue · partly paid' : 'Overdue', tone: 'bad' };
  }
  return { label: partly ? 'Partly paid' : 'Unpaid', tone: 'wait' };
}

export type InvoiceChip = 'sent' | 'draft' | 'void' | 'all';

export const INVOICE_CHIPS: Array<{ value: InvoiceChip; label: string }> = [
  { value: 'sent', label: 'Sent' },
  { value: 'draft', label: 'Drafts' },
  { value: 'void', label: 'Void' },
  { value: 'all', label: 'All' },
];

const INVOICE_FILTERS: Record<InvoiceChip, string> = {
  sent: '&status=eq.issued',
  draft: '&status=eq.draft',
  void: '&status=eq.void',
  all: '',
};

/** One page of the Invoices list, newest number first (drafts newest first). */
export function invoicesQuery(
  companyId: string,
  chip: InvoiceChip,
  project: string,
  page: number,
  search: string,
): string {
  let query = `select=${INVOICE_LIST_COLUMNS}&tenant_id=eq.${encodeURIComponent(companyId)}${INVOICE_FILTERS[chip] ?? ''}`;
  if (project) query += `&project_id=eq.${encodeURIComponent(project)}`;
  const order =
    chip === 'draft' ? 'created_at.desc,id.asc' : 'number.desc.nullsfirst,created_at.desc,id.asc';
  query += `&order=${order}&limit=${PAGE_SIZE + 1}&offset=${pageNumber(page) * PAGE_SIZE}`;
  const term = cleanSearchTerm(search);
  if (term !== '') query += `&number_text=ilike.${encodeURIComponent(`*${term}*`)}`;
  return query;
}

/** A contract line's row on the invoice form. */
export interface ProgressRow {
  line: ContractLine;
  text: string;
  /** Basis points, or null when the box is blank or wrong. */
  bp: number | null;
  amount: number;
  problem: string;
}

/** Each contract line with its typed percent, what it bills and its problem. */
export function progressRows(
  contract: ContractLine[],
  texts: Record<string, string>,
): ProgressRow[] {
  return contract.map((line) => {
    const text = texts[line.id] ?? '';
    if (text.trim() === '') return { line, text, bp: null, amount: 0, problem: '' };
    const parsed = parsePercent(text, 100);
    if (parsed.problem || parsed.value === null) {
      return { line, text, bp: null, amount: 0, problem: parsed.problem };
    }
    const billed = progressAmount(line, parsed.value);
    return { line, text, bp: parsed.value, amount: billed.amount_cents, problem: billed.problem };
  });
}

/**
 * The percent boxes with every contract line at `text`, so a 30 % invoice is
 * one entry. A line with nothing left to bill at that percent (billed that
 * far already, or further, which would be refused) is left out: its box is
 * emptied. Each box can still be changed afterwards.
 */
export function billAllLinesTo(
  contract: ContractLine[],
  percents: Record<string, string>,
  text: string,
): Record<string, string> {
  const parsed = parsePercent(text, 100);
  if (parsed.problem || parsed.value === null) return percents;
  const bp = parsed.value;
  const next = { ...percents };
  for (const line of contract) {
    const billed = progressAmount(line, bp);
    next[line.id] = billed.problem || billed.amount_cents === 0 ? '' : percentInput(bp);
  }
  return next;
}

/** The percent boxes of a stored invoice: its progress lines' percentages. */
export function percentTexts(lines: StoredLine[]): Record<string, string> {
  const texts: Record<string, string> = {};
  for (const line of lines) {
    if (
      line.contract_line_id &&
      line.progress_to_date_bp !== null &&
      line.progress_to_date_bp !== undefined
    ) {
      texts[line.contract_line_id] = percentInput(line.progress_to_date_bp);
    }
  }
  return texts;
}

export interface InvoiceForm {
  customerId: string;
  customerRef: string;
  terms: string;
  notes: string;
  percents: Record<string, string>;
  rows: EditableLine[];
}

/** What billing_save_invoice gets for a draft from its form. */
export function invoicePayload(invoice: Invoice, contract: ContractLine[], form: InvoiceForm) {
  const ref = form.customerRef.trim();
  const notes = form.notes.trim();
  const terms = form.terms.trim();
  const progress = progressRows(contract, form.percents)
    .filter((row) => row.text.trim() !== '')
    .map((row) => ({ contract_line_id: row.line.id, progress_to_date_bp: row.bp }));
  return {
    id: invoice.id,
    project_id: invoice.project_id,
    customer_id: form.customerId || null,
    customer_ref: ref === '' ? null : ref,
    terms_days: terms === '' ? null : Number(terms),
    notes: notes === '' ? null : notes,
    lines: [...progress, ...rowsToLines(form.rows)] as object[],
  };
}

export type InvoicePayload = ReturnType<typeof invoicePayload>;

/** The first problem that stops saving the form; empty when none. */
export function invoiceTermsProblem(terms: string): string {
  const text = terms.trim();
  if (text === '') return '';
  return /^\d+$/.test(text) && Number(text) <= 120
    ? ''
    : 'Payment terms: a number of days from 0 to 120.';
}

export interface ChequeForm {
  reference: string;
  receivedOn: string;
  amount: string;
  note: string;
}

/** The cheque form's checks in order; empty when it can be recorded. */
export function chequeProblem(form: ChequeForm, balance: number, today: string): string {
  const reference = form.reference.trim();
  if (reference === '') return 'Type the cheque number.';
  if (Array.from(reference).length > 40)
    return 'The cheque number is too long (40 characters at most).';
  if (!isRealDate(form.receivedOn)) return 'Choose the date the cheque was received.';
  if (form.receivedOn > addDays(today, 1)) return 'The date received cannot be in the future.';
  const amount = parseDollars(form.amount);
  if (amount.problem === DECIMAL_COMMA_PROBLEM) return amount.problem;
  if (amount.problem || amount.value === null || amount.value === 0)
    return 'Type the amount received, e.g. 1250.00.';
  if (amount.value > balance)
    return `The amount is more than the balance owing (${moneyWithCents(balance)}).`;
  if (Array.from(form.note.trim()).length > 500)
    return 'The note is too long (500 characters at most).';
  return '';
}
