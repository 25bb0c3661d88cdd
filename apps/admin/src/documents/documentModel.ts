import type { DocumentSums } from '../money-rules/billingMath';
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
}

type Fields = Record<string, unknown>;
const fieldsOf = (value: unknown): Fields | null =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : null;
const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const wholeNumber = (value: unknown): number | null =>
  typeof value === 'number' && Number.isInteger(value) ? value : null;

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
  };
}
