import { isRealDate } from '../core/dates';
import { nameFromParts } from '../core/safeName';
import type { BusinessDetails } from '../documents/documentModel';
import { pageQuery } from '../core/paging';
import { parseDollars } from '../core/money';
import {
  type EditableLine,
  isBlankRow,
  parseQuantity,
  previewAmount,
  rowsProblem,
  rowsToLines,
  type StoredLine,
} from '../money-rules/lineRows';

// The rules of the estimate and invoice pages that need no screen: labels and
// status pills, what a save sends, when a form counts as changed, and the
// list queries.

export type Tone = 'ok' | 'wait' | 'bad' | 'off';

export interface StatusShown {
  label: string;
  tone: Tone;
}

/** "Change order" for a change order, "Estimate" for anything else. */
export function kindLabel(kind: string | null | undefined): string {
  return kind === 'change_order' ? 'Change order' : 'Estimate';
}

/** An estimate's pill; today is the local YYYY-MM-DD. */
export function estimateStatus(
  status: string,
  validUntil: string | null,
  today: string,
): StatusShown {
  switch (status) {
    case 'draft':
      return { label: 'Draft', tone: 'off' };
    case 'sent':
      return validUntil && validUntil < today
        ? { label: 'Sent · expired', tone: 'bad' }
        : { label: 'Waiting for answer', tone: 'wait' };
    case 'accepted':
      return { label: 'Accepted', tone: 'ok' };
    case 'declined':
      return { label: 'Declined', tone: 'bad' };
    default:
      return { label: status, tone: 'off' };
  }
}

export const ESTIMATE_COLUMNS =
  'id,tenant_id,document_template_id,document_config,document_content,document_snapshot,project_id,customer_id,kind,status,number_text,title,notes,valid_until,gst_rate_bp,pst_rate_bp,subtotal_cents,gst_cents,pst_cents,total_cents,sent_at,decided_at,created_at,updated_at';

export interface Estimate {
  id: string;
  tenant_id: string;
  document_template_id: string | null;
  document_config: unknown;
  document_content: unknown;
  document_snapshot: unknown;
  project_id: string;
  customer_id: string | null;
  kind: string;
  status: string;
  number_text: string | null;
  title: string;
  notes: string | null;
  valid_until: string | null;
  gst_rate_bp: number;
  pst_rate_bp: number;
  subtotal_cents: number;
  gst_cents: number;
  pst_cents: number;
  total_cents: number;
  sent_at: string | null;
  decided_at: string | null;
  created_at: string;
  updated_at: string;
}

/** What the Estimates list shows, and so all it reads: never a sent copy's whole snapshot. */
export const ESTIMATE_LIST_COLUMNS =
  'id,project_id,customer_id,kind,status,number_text,title,valid_until,total_cents,sent_at';

export type EstimateRow = Pick<
  Estimate,
  | 'id'
  | 'project_id'
  | 'customer_id'
  | 'kind'
  | 'status'
  | 'number_text'
  | 'title'
  | 'valid_until'
  | 'total_cents'
  | 'sent_at'
>;

export type EstimateChip = 'open' | 'accepted' | 'declined' | 'all';

export const ESTIMATE_CHIPS: Array<{ value: EstimateChip; label: string }> = [
  { value: 'open', label: 'Draft & sent' },
  { value: 'accepted', label: 'Accepted' },
  { value: 'declined', label: 'Declined' },
  { value: 'all', label: 'All' },
];

const CHIP_FILTERS: Record<EstimateChip, string> = {
  open: '&status=in.(draft,sent)',
  accepted: '&status=eq.accepted',
  declined: '&status=eq.declined',
  all: '',
};

/** One page of the Estimates list, by title. */
export function estimatesQuery(
  companyId: string,
  chip: EstimateChip,
  page: number,
  search: string,
): string {
  return (
    `select=${ESTIMATE_LIST_COLUMNS}&tenant_id=eq.${encodeURIComponent(companyId)}${CHIP_FILTERS[chip] ?? ''}` +
    pageQuery('title', page, { column: 'title', term: search })
  );
}

/** The form copy of an estimate while it is a draft. */
export interface EstimateForm {
  title: string;
  customerId: string;
  validUntil: string;
  notes: string;
  rows: EditableLine[];
}

/** What billing_save_estimate gets for a draft from a form. */
export function estimatePayload(estimate: Estimate, form: EstimateForm) {
  const notes = form.notes.trim();
  return {
    id: estimate.id,
    kind: estimate.kind,
    project_id: estimate.project_id,
    customer_id: form.customerId || null,
    title: form.title.trim(),
    valid_until: form.validUntil === '' ? null : form.validUntil,
    notes: notes === '' ? null : notes,
    lines: rowsToLines(form.rows),
  };
}

export type EstimatePayload = ReturnType<typeof estimatePayload>;

/** The same payload from what is stored, to compare a form against. */
export function storedEstimatePayload(estimate: Estimate, lines: StoredLine[]): EstimatePayload {
  return {
    id: estimate.id,
    kind: estimate.kind,
    project_id: estimate.project_id,
    customer_id: estimate.customer_id,
    title: estimate.title,
    valid_until: estimate.valid_until,
    notes: estimate.notes,
    lines: lines.map((line) => ({
      description: line.description,
      quantity: Number(line.quantity ?? 0),
      unit: line.unit,
      unit_price_cents: line.unit_price_cents ?? 0,
      tax_code: line.tax_code,
    })),
  };
}

/** Two payloads say the same thing (key order aside). */
export function samePayload(a: unknown, b: unknown): boolean {
  return stableText(a) === stableText(b);
}

function stableText(value: unknown): string {
  return JSON.stringify(value, (_key, inner: unknown) =>
    inner && typeof inner === 'object' && !Array.isArray(inner)
      ? Object.fromEntries(
          Object.entries(inner as Record<string, unknown>).sort(([a], [b]) => (a < b ? -1 : 1)),
        )
      : inner,
  );
}

export const VALID_UNTIL_PROBLEM = 'Valid until: choose a real date.';
export const NO_LINES_PROBLEM = 'Add at least one line before sending.';

/** The first thing that stops a draft estimate from saving; empty when none. */
export function estimateSaveProblem(form: EstimateForm): string {
  if (form.title.trim() === '') return 'Type a title.';
  if (form.validUntil !== '' && !isRealDate(form.validUntil)) return VALID_UNTIL_PROBLEM;
  return rowsProblem(form.rows);
}

/** The PDF name of a document: kind, number and customer, blanks left out. */
export function documentFileName(
  heading: string,
  numberText: string | null,
  customer: string | null,
): string {
  return nameFromParts([heading, numberText, customer]);
}

export interface BillingSettings extends BusinessDetails {
  tenant_id?: string;
  address_parts: unknown;
  invoice_prefix: string;
  next_invoice_number: number;
  estimate_prefix: string;
  next_estimate_number: number;
  gst_rate_bp: number;
  pst_rate_bp: number;
  default_terms_days: number;
}

export const SETTINGS_COLUMNS =
  'tenant_id,address_parts,invoice_prefix,next_invoice_number,estimate_prefix,next_estimate_number,gst_rate_bp,pst_rate_bp,default_terms_days,business_name,business_address,business_phone,business_email,gst_number,pst_number,invoice_note';

export const DEFAULT_SETTINGS: BillingSettings = {
  address_parts: null,
  invoice_prefix: 'INV-',
  next_invoice_number: 1001,
  estimate_prefix: 'EST-',
  next_estimate_number: 1001,
  gst_rate_bp: 500,
  pst_rate_bp: 700,
  default_terms_days: 30,
  business_name: null,
  business_address: null,
  business_phone: null,
  business_email: null,
  gst_number: null,
  pst_number: null,
  invoice_note: null,
};

/** A draft's typed rows as the lines its preview prints, numbered from `first`. */
export function previewLines(rows: EditableLine[], first = 1): StoredLine[] {
  return rows
    .filter((row) => !isBlankRow(row))
    .map((row, index) => ({
      position: first + index,
      description: row.description.trim(),
      quantity: parseQuantity(row.quantity).value,
      unit: row.unit.trim() || null,
      unit_price_cents: parseDollars(row.unitPrice).value,
      amount_cents: previewAmount(row),
      tax_code: row.taxCode,
    }));
}
