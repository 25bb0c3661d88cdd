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
}

type Fields = Record<string, unknown>;
const fieldsOf = (value: unknown): Fields | null =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : null;
const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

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
  return {
    schemaVersion: fields.schema_version,
    config: fields.config,
    content: fields.content,
    company: picked(fields.company, BUSINESS_KEYS),
    customer: fieldsOf(fields.customer) ? picked(fields.customer, CUSTOMER_KEYS) : null,
    project: { name: project.name ?? '', site_address: project.site_address ?? '' },
    logo: textOrNull(fields.logo),
    document: fieldsOf(fields.document) ?? {},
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
}

/** Where the reference document takes each part from. */
export function referenceSources(
  props: DocumentProps,
  snapshot: Snapshot | null,
): ReferenceSources {
  if (snapshot) {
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
  };
}
