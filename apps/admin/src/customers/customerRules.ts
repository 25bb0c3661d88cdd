// A customer: the record, its form copy, its checks and the duplicate rule.
import type { BackendClient } from '../core/api';
import { addressProblem, addressText, readAddress, type Address } from '../core/address';
import { contactProblem } from '../core/ContactField';
import { emailStored } from '../core/email';
import { phoneDisplay, phoneStored } from '../core/phone';
import {
  GST_NUMBER_PROBLEM,
  gstNumberDisplay,
  gstNumberProblem,
  gstNumberStored,
} from '../money-rules/gstNumber';

export const CUSTOMER_COLUMNS =
  'id,tenant_id,name,customer_type,contact_name,contact_phone,contact_email,billing_address,address_parts,gst_number,payment_terms_days';

export const CUSTOMER_TYPES = [
  { value: 'general_contractor', label: 'General contractor' },
  { value: 'developer', label: 'Developer' },
  { value: 'homeowner', label: 'Homeowner' },
  { value: 'other', label: 'Other' },
] as const;

export type CustomerType = (typeof CUSTOMER_TYPES)[number]['value'];

export const NAME_MAX = 200;
export const CONTACT_NAME_MAX = 120;
export const GST_INPUT_MAX = 24;

/** The label of a type; a value that is not a type shows as empty. */
export function typeLabel(value: unknown): string {
  return CUSTOMER_TYPES.find((type) => type.value === value)?.label ?? '';
}

export function isCustomerType(value: unknown): value is CustomerType {
  return CUSTOMER_TYPES.some((type) => type.value === value);
}

export interface CustomerRow {
  id: string;
  tenant_id: string;
  name: string;
  customer_type: string;
  contact_name: string | null;
  contact_phone: string | null;
  contact_email: string | null;
  billing_address: string | null;
  address_parts: Address | null;
  gst_number: string | null;
  payment_terms_days: number | null;
}

/** What the page writes: every column but the ids. */
export type StoredCustomer = Omit<CustomerRow, 'id' | 'tenant_id'>;

export interface CustomerForm {
  name: string;
  customer_type: string;
  contact_name: string;
  contact_phone: string;
  contact_email: string;
  billing_address: string;
  gst_number: string;
  payment_terms_days: string;
  /** Present only once the record has (or the person started) an address object. */
  address_parts?: Address | null;
}

const textOrNull = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** A customer row from a backend answer; null when it is not one. */
export function readCustomer(value: unknown): CustomerRow | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.id !== 'string' || typeof row.name !== 'string') return null;
  const terms = row.payment_terms_days;
  return {
    id: row.id,
    tenant_id: textOrNull(row.tenant_id) ?? '',
    name: row.name,
    customer_type: textOrNull(row.customer_type) ?? '',
    contact_name: textOrNull(row.contact_name),
    contact_phone: textOrNull(row.contact_phone),
    contact_email: textOrNull(row.contact_email),
    billing_address: textOrNull(row.billing_address),
    address_parts: readAddress(row.address_parts),
    gst_number: textOrNull(row.gst_number),
    payment_terms_days: typeof terms === 'number' && Number.isInteger(terms) ? terms : null,
  };
}

export function newCustomerForm(name = '', type: string = 'general_contractor'): CustomerForm {
  return {
    name,
    customer_type: type,
    contact_name: '',
    contact_phone: '',
    contact_email: '',
    billing_address: '',
    gst_number: '',
    payment_terms_days: '30',
  };
}

export function formOf(row: CustomerRow): CustomerForm {
  return {
    name: row.name,
    customer_type: row.customer_type,
    contact_name: row.contact_name ?? '',
    contact_phone: row.contact_phone ?? '',
    contact_email: row.contact_email ?? '',
    billing_address: row.billing_address ?? '',
    gst_number: gstNumberDisplay(row.gst_number),
    payment_terms_days: row.payment_terms_days === null ? '' : String(row.payment_terms_days),
    address_parts: row.address_parts,
  };
}

export const CUSTOMER_PROBLEMS = {
  nameBlank: 'Type the customer’s company name.',
  nameLong: 'The name is too long (200 characters at most).',
  type: 'Choose a customer type.',
  contactName: 'The contact name is too long (120 characters at most).',
  phone: 'The phone number is too long (40 characters at most).',
  address: 'The billing address is too long (300 characters at most).',
  gst: GST_NUMBER_PROBLEM,
  terms: 'Payment terms: a number of days from 0 to 120 (30 = net 30).',
} as const;

const length = (text: string) => Array.from(text).length;

/** Payment terms as typed: spaces and commas dropped; null when blank, undefined when wrong. */
export function parseTerms(text: string): number | null | undefined {
  const digits = text.replace(/[\s,]/g, '');
  if (digits === '') return null;
  if (!/^\d+$/.test(digits)) return undefined;
  const days = Number(digits);
  return days <= 120 ? days : undefined;
}

/** The first problem of a customer form; empty when it may be saved. */
export function customerProblem(form: CustomerForm, stored?: CustomerRow | null): string {
  if (form.address_parts) {
    const problem = addressProblem(form.address_parts);
    if (problem) return problem;
  }
  const phone = contactProblem('phone', form.contact_phone, false, stored?.contact_phone);
  if (phone) return phone;
  const email = contactProblem('email', form.contact_email, false, stored?.contact_email);
  if (email) return email;
  const name = form.name.trim();
  if (name === '') return CUSTOMER_PROBLEMS.nameBlank;
  if (length(name) > NAME_MAX) return CUSTOMER_PROBLEMS.nameLong;
  if (!isCustomerType(form.customer_type)) return CUSTOMER_PROBLEMS.type;
  if (length(form.contact_name.trim()) > CONTACT_NAME_MAX) return CUSTOMER_PROBLEMS.contactName;
  if (length(form.contact_phone.trim()) > 40) return CUSTOMER_PROBLEMS.phone;
  if (length(billingText(form)) > 300) return CUSTOMER_PROBLEMS.address;
  if (gstNumberProblem(form.gst_number)) return CUSTOMER_PROBLEMS.gst;
  if (parseTerms(form.payment_terms_days) === undefined) return CUSTOMER_PROBLEMS.terms;
  return '';
}

function billingText(form: CustomerForm): string {
  return form.address_parts ? addressText(form.address_parts) : form.billing_address.trim();
}

/** The row a checked form stores. An address object is sent only when the form carries one. */
export function storedRow(
  form: CustomerForm,
): StoredCustomer | Omit<StoredCustomer, 'address_parts'> {
  const phone = phoneStored(form.contact_phone);
  const email = emailStored(form.contact_email);
  const row = {
    name: form.name.trim(),
    customer_type: form.customer_type,
    contact_name: form.contact_name.trim() || null,
    contact_phone: phone || null,
    contact_email: email || null,
    billing_address: billingText(form) || null,
    gst_number: gstNumberStored(form.gst_number) || null,
    payment_terms_days: parseTerms(form.payment_terms_days) ?? null,
  };
  return 'address_parts' in form ? { ...row, address_parts: form.address_parts ?? null } : row;
}

/** The stored row as it was read, for comparing with a form's and for Undo. */
export function rowStored(row: CustomerRow): StoredCustomer {
  const { id: _id, tenant_id: _tenant, ...stored } = row;
  return stored;
}

/** Whether the form would store something other than the row as read. */
export function formChanged(form: CustomerForm, row: CustomerRow): boolean {
  const next = storedRow(form) as Partial<StoredCustomer>;
  const before = rowStored(row);
  return (Object.keys(next) as (keyof StoredCustomer)[]).some(
    (key) => JSON.stringify(next[key] ?? null) !== JSON.stringify(before[key] ?? null),
  );
}

/** "Dana Birch · (604) 555-0199": the contact and the phone, or the e-mail without a phone. */
export function contactSummary(
  row: Pick<CustomerRow, 'contact_name' | 'contact_phone' | 'contact_email'>,
): string {
  const reach = row.contact_phone ? phoneDisplay(row.contact_phone) : (row.contact_email ?? '');
  return [row.contact_name ?? '', reach].filter((part) => part.trim() !== '').join(' · ');
}

/** The reads of the duplicate check: one per non-empty name, e-mail and phone. */
export function duplicateQueries(
  companyId: string,
  fields: { name: string; email?: string; phone?: string },
  leaveOutId?: string,
): string[] {
  const wanted: [string, string][] = [
    ['name', fields.name.trim()],
    ['contact_email', fields.email ? emailStored(fields.email) : ''],
    ['contact_phone', fields.phone ? phoneStored(fields.phone) : ''],
  ];
  const others = leaveOutId ? `&id=neq.${encodeURIComponent(leaveOutId)}` : '';
  return wanted
    .filter(([, value]) => value !== '')
    .map(
      ([column, value]) =>
        `select=id&tenant_id=eq.${encodeURIComponent(companyId)}&${column}=eq.${encodeURIComponent(value)}${others}&limit=1`,
    );
}

/** True when another customer of the company has this name, e-mail or phone. */
export async function hasDuplicate(
  client: BackendClient,
  companyId: string,
  fields: { name: string; email?: string; phone?: string },
  leaveOutId?: string,
): Promise<boolean> {
  const answers = await Promise.all(
    duplicateQueries(companyId, fields, leaveOutId).map((query) =>
      client.select('customers', query),
    ),
  );
  return answers.some((rows) => rows.length > 0);
}
