import type { StoredLine } from '../money-rules/lineRows';
import type { DocumentProps } from './documentModel';
import { readSnapshot } from './documentModel';

// An earlier issued copy of an estimate or invoice, drawn only from what was
// frozen when it was sent.

export interface IssuedRevision {
  revision: number;
  snapshot: unknown;
  created_at: string;
}

const number = (value: unknown, fallback = 0) =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

function storedLines(value: unknown): StoredLine[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (line): line is StoredLine =>
      line !== null &&
      typeof line === 'object' &&
      typeof (line as StoredLine).description === 'string' &&
      typeof (line as StoredLine).amount_cents === 'number',
  );
}

/**
 * The document an issued revision shows, or null when it holds no snapshot.
 * `companyName` stands in when the copy has no business name; `dateOf` gives
 * a time's date in the company's calendar.
 */
export function revisionDocument(
  revision: IssuedRevision,
  family: 'estimate' | 'invoice',
  companyName = '',
  dateOf: (time: string) => string = (time) => time.slice(0, 10),
): DocumentProps | null {
  const snapshot = readSnapshot(revision.snapshot);
  if (!snapshot) return null;
  const document = snapshot.document;
  const heading =
    family === 'invoice'
      ? 'Invoice'
      : document.kind === 'change_order'
        ? 'Change order'
        : 'Estimate';
  const issueDate = text(document.issue_date);
  const date = ISO_DATE.test(issueDate)
    ? issueDate
    : dateOf(text(document.sent_at)) || dateOf(text(revision.created_at));
  const lines = (revision.snapshot as { lines?: unknown }).lines;
  return {
    family,
    heading,
    numberText: text(document.number_text) || null,
    draft: false,
    settings: snapshot.company,
    companyName: snapshot.company.business_name || companyName,
    customer: snapshot.customer,
    projectName: snapshot.project.name,
    siteAddress: snapshot.project.site_address,
    facts: [{ label: 'Date', value: date, isDate: true }],
    lines: storedLines(lines),
    gstRateBp: number(document.gst_rate_bp),
    pstRateBp: number(document.pst_rate_bp),
    sums: {
      subtotal_cents: number(document.subtotal_cents),
      gst_cents: number(document.gst_cents),
      pst_cents: number(document.pst_cents),
      total_cents: number(document.total_cents),
    },
    paidCents: family === 'invoice' ? number(document.paid_cents) : null,
    notes: text(document.notes) || null,
    footer: '',
    termsDays: typeof document.terms_days === 'number' ? document.terms_days : null,
    config: null,
    content: null,
    snapshot: revision.snapshot,
    logo: null,
  };
}
