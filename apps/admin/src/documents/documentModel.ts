import type { DocumentSums } from '../money-rules/billingMath';
import type { ProgressBillingRow } from '../money-rules/holdback';
import type { StoredLine } from '../money-rules/lineRows';
import {
  defaultConfig,
  emptyContent,
  readConfig,
  readContent,
  type DocumentConfig,
  type DocumentContent,
} from './documentConfig';

// What a printed estimate or invoice is drawn from, and where each part comes
// from: a sent document's issued snapshot wins over today's settings, so a
// reprint shows what the customer was sent.

export interface BusinessDetails {
  business_name: string | null;
  business_address: string | null;
  business_phone: string | null;
  business_email: string | null;
  gst_number: string | null;
  pst_number: string | null;
  invoice_note: string | null;
}

export interface DocumentCustomer {
  name: string | null;
  contact_name: string | null;
  contact_phone: string | null;
  contact_email: string | null;
  billing_address: string | null;
  /** Shown on the legacy document only. */
  gst_number?: string | null;
}

/**
 * What a change order changes, before tax: the project's original contract
 * and the change orders accepted before it. Its own amount is its subtotal.
 */
export interface ChangeOrderContract {
  original: { number_text: string | null; title: string; subtotal_cents: number } | null;
  changes_before_cents: number;
  changes_before_count: number;
  contract_before_cents: number;
}

/**
 * A progress invoice that keeps a holdback: its rate, what it kept, and every
 * contract line as it stands with this invoice, which it prints as a
 * progress billing table instead of a list of lines.
 */
export interface DocumentHoldback {
  rate_bp: number;
  /** The work billed on this invoice, before the holdback. */
  work_cents: number;
  holdback_cents: number;
  /** Held on the project with this invoice, when known. */
  held_cents: number | null;
  progress: ProgressBillingRow[];
}

/** What a holdback release invoice releases, as it was when sent. */
export interface DocumentRelease {
  completed_on: string | null;
  release_on: string | null;
  invoices: Array<{
    number_text: string;
    issue_date: string;
    rate_bp: number | null;
    kept_cents: number;
  }>;
}

export interface DocumentFact {
  label: string;
  value: string;
  /** A YYYY-MM-DD date, shown in each layout's date form. */
  isDate?: boolean;
}

export interface DocumentProps {
  family: 'estimate' | 'invoice';
  /** The kind label ("Estimate", "Change order") or "Invoice". */
  heading: string;
  numberText: string | null;
  draft: boolean;
  settings: Partial<BusinessDetails> | null;
  companyName: string;
  customer: DocumentCustomer | null;
  projectName: string;
  siteAddress: string;
  facts: DocumentFact[];
  lines: StoredLine[];
  gstRateBp: number;
  pstRateBp: number;
  sums: DocumentSums;
  paidCents?: number | null;
  notes: string | null;
  /** The page's footer: the invoice note for invoices, nothing for estimates. */
  footer: string;
  termsDays?: number | null;
  /** `change_order` prints as a change order; anything else as the heading says. */
  kind?: string;
  /** A change order's contract before it (billing_change_order_contract), or null. */
  contract?: ChangeOrderContract | null;
  /** A draft invoice's holdback; a sent one's comes from its snapshot. */
  holdback?: DocumentHoldback | null;
  config: unknown;
  content: unknown;
  snapshot: unknown;
  /** Base64 PNG, without the data: prefix. */
  logo: string | null;
}

export interface Snapshot {
  schemaVersion: unknown;
  config: unknown;
  content: unknown;
  company: Partial<BusinessDetails>;
  customer: DocumentCustomer | null;
  project: { name: string; site_address: string };
  logo: string | null;
  document: Record<string, unknown>;
  kind: string;
  termsDays: number | null;
  contract: ChangeOrderContract | null;
  holdback: DocumentHoldback | null;
  release: DocumentRelease | null;
}

type Fields = Record<string, unknown>;
const fieldsOf = (value: unknown): Fields | null =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : null;
const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const wholeNumber = (value: unknown): number | null =>
  typeof value === 'number' && Number.isInteger(value) ? value : null;

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;
const dateOrNull = (value: unknown): string | null =>
  typeof value === 'string' && ISO_DATE.test(value) ? value : null;

function progressRow(value: unknown): ProgressBillingRow | null {
  const fields = fieldsOf(value);
  const position = wholeNumber(fields?.position);
  const worth = wholeNumber(fields?.contract_value_cents);
  if (!fields || position === null || worth === null) return null;
  return {
    position,
    description: textOrNull(fields.description) ?? '',
    tax_code: textOrNull(fields.tax_code) ?? '',
    contract_value_cents: worth,
    billed_before_cents: wholeNumber(fields.billed_before_cents) ?? 0,
    this_invoice_cents: wholeNumber(fields.this_invoice_cents) ?? 0,
    holdback_cents: wholeNumber(fields.holdback_cents) ?? 0,
    progress_to_date_bp: wholeNumber(fields.progress_to_date_bp),
  };
}

/** A sent invoice's holdback from its snapshot's document, or null when it kept none. */
export function readHoldback(document: Fields): DocumentHoldback | null {
  const rate = wholeNumber(document.holdback_rate_bp);
  if (rate === null) return null;
  const kept = wholeNumber(document.holdback_cents) ?? 0;
  const progress = Array.isArray(document.progress_billing)
    ? document.progress_billing.map(progressRow).filter((row): row is ProgressBillingRow => !!row)
    : [];
  return {
    rate_bp: rate,
    work_cents: (wholeNumber(document.subtotal_cents) ?? 0) + kept,
    holdback_cents: kept,
    held_cents: wholeNumber(document.holdback_held_cents),
    progress,
  };
}

/** What a release invoice's snapshot says it releases, or null for any other invoice. */
export function readRelease(document: Fields): DocumentRelease | null {
  const release = fieldsOf(document.holdback_release);
  if (!release) return null;
  const invoices = Array.isArray(release.invoices) ? release.invoices : [];
  return {
    completed_on: dateOrNull(release.completed_on),
    release_on: dateOrNull(release.release_on),
    invoices: invoices.flatMap((entry) => {
      const fields = fieldsOf(entry);
      const kept = wholeNumber(fields?.kept_cents);
      if (!fields || kept === null) return [];
      return [
        {
          number_text: textOrNull(fields.number_text) ?? '',
          issue_date: dateOrNull(fields.issue_date) ?? '',
          rate_bp: wholeNumber(fields.rate_bp),
          kept_cents: kept,
        },
      ];
    }),
  };
}

/** A change order's contract from stored JSON, or null when there is none. */
export function readContract(value: unknown): ChangeOrderContract | null {
  const fields = fieldsOf(value);
  if (!fields) return null;
  const original = fieldsOf(fields.original);
  const subtotal = wholeNumber(original?.subtotal_cents);
  return {
    original:
      original && subtotal !== null
        ? {
            number_text: textOrNull(original.number_text),
            title: textOrNull(original.title) ?? '',
            subtotal_cents: subtotal,
          }
        : null,
    changes_before_cents: wholeNumber(fields.changes_before_cents) ?? 0,
    changes_before_count: wholeNumber(fields.changes_before_count) ?? 0,
    contract_before_cents: wholeNumber(fields.contract_before_cents) ?? 0,
  };
}

function picked<K extends string>(value: unknown, keys: readonly K[]): Record<K, string | null> {
  const fields = fieldsOf(value) ?? {};
  return Object.fromEntries(keys.map((key) => [key, textOrNull(fields[key])])) as Record<
    K,
    string | null
  >;
}

const BUSINESS_KEYS = [
  'business_name',
  'business_address',
  'business_phone',
  'business_email',
  'gst_number',
  'pst_number',
  'invoice_note',
] as const;
const CUSTOMER_KEYS = [
  'name',
  'contact_name',
  'contact_phone',
  'contact_email',
  'billing_address',
] as const;

/** An issued snapshot from stored JSON, or null when there is none. */
export function readSnapshot(value: unknown): Snapshot | null {
  const fields = fieldsOf(value);
  if (!fields) return null;
  const project = picked(fields.project, ['name', 'site_address'] as const);
  const document = fieldsOf(fields.document) ?? {};
  return {
    schemaVersion: fields.schema_version,
    config: fields.config,
    content: fields.content,
    company: picked(fields.company, BUSINESS_KEYS),
    customer: fieldsOf(fields.customer) ? picked(fields.customer, CUSTOMER_KEYS) : null,
    project: { name: project.name ?? '', site_address: project.site_address ?? '' },
    logo: textOrNull(fields.logo),
    document,
    kind: textOrNull(document.kind) ?? '',
    termsDays: wholeNumber(document.terms_days),
    contract: readContract(fields.contract),
    holdback: readHoldback(document),
    release: readRelease(document),
  };
}

export interface ReferenceSources {
  config: DocumentConfig;
  content: DocumentContent;
  company: Partial<BusinessDetails>;
  companyName: string;
  customer: DocumentCustomer | null;
  projectName: string;
  siteAddress: string;
  logo: string | null;
  /** The footer text after the configuration's: the invoice note, or the page's. */
  fallbackFooter: string;
  /** What [days] in the wording stands for, when the document knows it. */
  termsDays: number | null;
  kind: string;
  contract: ChangeOrderContract | null;
  holdback: DocumentHoldback | null;
  release: DocumentRelease | null;
}

/**
 * Where the reference document takes each part from: a sent document from
 * its snapshot, what the customer was sent; a draft always from the draft,
 * even after it was sent once and moved back, so a corrected customer or
 * wording shows at once and no copy goes to the old one.
 */
export function referenceSources(
  props: DocumentProps,
  snapshot: Snapshot | null,
): ReferenceSources {
  if (snapshot && !props.draft) {
    const config = readConfig(snapshot.config) ?? readConfig(props.config) ?? defaultConfig();
    const content = readContent(snapshot.content) ?? readContent(props.content) ?? config.content;
    return {
      config,
      content,
      company: snapshot.company,
      companyName: snapshot.company.business_name || props.companyName,
      customer: snapshot.customer,
      projectName: snapshot.project.name,
      siteAddress: snapshot.project.site_address,
      logo: snapshot.logo,
      fallbackFooter: snapshot.company.invoice_note ?? '',
      // A copy sent before its terms were recorded takes the terms the page
      // knows today, so an accepted estimate can still be printed.
      termsDays: snapshot.termsDays ?? props.termsDays ?? null,
      kind: snapshot.kind || props.kind || '',
      contract: snapshot.contract,
      holdback: snapshot.holdback,
      release: snapshot.release,
    };
  }
  const config = readConfig(props.config) ?? defaultConfig();
  const settings = props.settings ?? {};
  return {
    config,
    content: readContent(props.content) ?? config.content ?? emptyContent(),
    company: settings,
    companyName: settings.business_name || props.companyName,
    customer: props.customer,
    projectName: props.projectName,
    siteAddress: props.siteAddress,
    logo: props.logo,
    fallbackFooter: props.footer,
    termsDays: props.termsDays ?? null,
    kind: props.kind ?? '',
    contract: props.contract ?? null,
    holdback: props.holdback ?? null,
    release: null,
  };
}
