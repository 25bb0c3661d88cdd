// A lead: the record as lists and the lead form read it, its form copy, its
// checks and the row a checked form stores.
import { addressProblem, addressText, readAddress, type Address } from '../core/address';
import { contactProblem } from '../core/ContactField';
import { emailStored } from '../core/email';
import { dollarsInput, parseDollars } from '../core/money';
import { phoneStored } from '../core/phone';
import { isRealDate } from '../projects/projectRules';
import { isStage } from './leadValues';

export const LEAD_COLUMNS =
  'id,tenant_id,name,status,customer_id,site_address,address_parts,job_type,est_sqft,est_value_cents,source,bid_due_on,follow_up_on,owner_member_id,project_id,contact_name,contact_email,contact_phone';

/** The columns the page may write back when a deleted lead is undone. */
export const RESTORED_COLUMNS = `${LEAD_COLUMNS},next_action,probability_pct,bid_cents,lost_reason`;

export const NAME_MAX = 200;
export const CONTACT_NAME_MAX = 100;
export const PHONE_MAX = 40;
export const SITE_ADDRESS_MAX = 300;
export const SQFT_MAX = 10_000_000;

export interface LeadRow {
  id: string;
  tenant_id: string;
  name: string;
  status: string;
  customer_id: string | null;
  site_address: string | null;
  address_parts: Address | null;
  job_type: string | null;
  est_sqft: number | null;
  est_value_cents: number | null;
  source: string | null;
  bid_due_on: string | null;
  follow_up_on: string | null;
  owner_member_id: string | null;
  project_id: string | null;
  contact_name: string | null;
  contact_email: string | null;
  contact_phone: string | null;
}

/** What the lead form writes: every column of the list but the ids and the project. */
export type StoredLead = Omit<LeadRow, 'id' | 'tenant_id' | 'project_id'>;

export interface LeadForm {
  name: string;
  status: string;
  customer_id: string;
  site_address: string;
  job_type: string;
  est_sqft: string;
  est_value: string;
  source: string;
  bid_due_on: string;
  follow_up_on: string;
  owner_member_id: string;
  contact_name: string;
  contact_email: string;
  contact_phone: string;
  /** Present once the record has (or the person started) an address object. */
  address_parts?: Address | null;
}

export const textOrNull = (value: unknown): string | null =>
  typeof value === 'string' ? value : null;

const wholeOrNull = (value: unknown): number | null =>
  typeof value === 'number' && Number.isSafeInteger(value) ? value : null;

/** A lead row from a backend answer; null when it is not one. */
export function readLead(value: unknown): LeadRow | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.id !== 'string' || typeof row.name !== 'string') return null;
  return {
    id: row.id,
    tenant_id: textOrNull(row.tenant_id) ?? '',
    name: row.name,
    status: textOrNull(row.status) ?? '',
    customer_id: textOrNull(row.customer_id),
    site_address: textOrNull(row.site_address),
    address_parts: readAddress(row.address_parts),
    job_type: textOrNull(row.job_type),
    est_sqft: wholeOrNull(row.est_sqft),
    est_value_cents: wholeOrNull(row.est_value_cents),
    source: textOrNull(row.source),
    bid_due_on: textOrNull(row.bid_due_on),
    follow_up_on: textOrNull(row.follow_up_on),
    owner_member_id: textOrNull(row.owner_member_id),
    project_id: textOrNull(row.project_id),
    contact_name: textOrNull(row.contact_name),
    contact_email: textOrNull(row.contact_email),
    contact_phone: textOrNull(row.contact_phone),
  };
}

export function formOf(row: LeadRow): LeadForm {
  return {
    name: row.name,
    status: row.status,
    customer_id: row.customer_id ?? '',
    site_address: row.site_address ?? '',
    job_type: row.job_type ?? '',
    est_sqft: row.est_sqft === null ? '' : String(row.est_sqft),
    est_value: dollarsInput(row.est_value_cents),
    source: row.source ?? '',
    bid_due_on: row.bid_due_on ?? '',
    follow_up_on: row.follow_up_on ?? '',
    owner_member_id: row.owner_member_id ?? '',
    contact_name: row.contact_name ?? '',
    contact_email: row.contact_email ?? '',
    contact_phone: row.contact_phone ?? '',
    address_parts: row.address_parts,
  };
}

export const LEAD_PROBLEMS = {
  nameBlank: 'Type a name for the lead (for example the job or address).',
  nameLong: 'The name is too long (200 characters at most).',
  stage: 'Choose a stage.',
  siteAddress: 'The site address is too long (300 characters at most).',
  sqft: 'Square feet: a whole number, e.g. 14000.',
  contactName: 'The contact name is too long (100 characters at most).',
  phone: 'The phone number is too long (40 characters at most).',
} as const;

const length = (text: string) => Array.from(text).length;

/** Square feet as typed: spaces and commas dropped; null when blank, undefined when wrong. */
export function parseSqft(text: string): number | null | undefined {
  const digits = text.replace(/[\s,]/g, '');
  if (digits === '') return null;
  if (!/^\d+$/.test(digits)) return undefined;
  const feet = Number(digits);
  return feet >= 1 && feet <= SQFT_MAX ? feet : undefined;
}

function siteText(form: LeadForm): string {
  return form.address_parts ? addressText(form.address_parts) : form.site_address.trim();
}

/** The name checks, which the quick form runs too. */
export function nameProblem(name: string): string {
  const trimmed = name.trim();
  if (trimmed === '') return LEAD_PROBLEMS.nameBlank;
  if (length(trimmed) > NAME_MAX) return LEAD_PROBLEMS.nameLong;
  return '';
}

/**
 * The contact checks. A changed or new phone and e-mail must pass their
 * checks; an unchanged old value may stay, as the fields say.
 */
export function contactProblems(
  contact: { name: string; email: string; phone?: string },
  stored?: { contact_email: string | null; contact_phone: string | null } | null,
): string {
  if (length(contact.name.trim()) > CONTACT_NAME_MAX) return LEAD_PROBLEMS.contactName;
  const phone = contact.phone ?? '';
  if (length(phone.trim()) > PHONE_MAX) return LEAD_PROBLEMS.phone;
  if (phone.trim() !== '') {
    const problem = contactProblem('phone', phone, false, stored?.contact_phone);
    if (problem) return problem;
  }
  return contactProblem('email', contact.email, false, stored?.contact_email);
}

/** The first problem of a lead form; empty when it may be saved. */
export function leadProblem(form: LeadForm, stored?: LeadRow | null): string {
  if (form.address_parts) {
    const problem = addressProblem(form.address_parts, true);
    if (problem) return problem;
  }
  const name = nameProblem(form.name);
  if (name) return name;
  if (!isStage(form.status)) return LEAD_PROBLEMS.stage;
  if (length(siteText(form)) > SITE_ADDRESS_MAX) return LEAD_PROBLEMS.siteAddress;
  if (parseSqft(form.est_sqft) === undefined) return LEAD_PROBLEMS.sqft;
  const value = parseDollars(form.est_value);
  if (value.problem) return `Estimated value: ${value.problem}`;
  // The database keeps real days between 2000 and 2100, as every date field does.
  if (form.bid_due_on !== '' && !isRealDate(form.bid_due_on)) return 'Bid due: choose a date.';
  if (form.follow_up_on !== '' && !isRealDate(form.follow_up_on)) {
    return 'Next follow-up: choose a date.';
  }
  return contactProblems(
    { name: form.contact_name, email: form.contact_email, phone: form.contact_phone },
    stored,
  );
}

const orNull = (text: string): string | null => (text === '' ? null : text);

/** The row a checked form stores. An address object is sent only when the form carries one. */
export function storedRow(form: LeadForm): StoredLead | Omit<StoredLead, 'address_parts'> {
  const row = {
    name: form.name.trim(),
    status: form.status,
    customer_id: orNull(form.customer_id),
    site_address: orNull(siteText(form)),
    job_type: orNull(form.job_type),
    est_sqft: parseSqft(form.est_sqft) ?? null,
    est_value_cents: parseDollars(form.est_value).value,
    source: orNull(form.source),
    bid_due_on: orNull(form.bid_due_on),
    follow_up_on: orNull(form.follow_up_on),
    owner_member_id: orNull(form.owner_member_id),
    contact_name: orNull(form.contact_name.trim()),
    contact_email: orNull(emailStored(form.contact_email)),
    contact_phone: orNull(phoneStored(form.contact_phone)),
  };
  return 'address_parts' in form ? { ...row, address_parts: form.address_parts ?? null } : row;
}

/** The stored row as it was read, for comparing with a form's and for Undo. */
export function rowStored(row: LeadRow): StoredLead {
  const { id: _id, tenant_id: _tenant, project_id: _project, ...stored } = row;
  return stored;
}

/** Whether the form would store something other than the row as read. */
export function formChanged(form: LeadForm, row: LeadRow): boolean {
  const next = storedRow(form) as Partial<StoredLead>;
  const before = rowStored(row);
  return (Object.keys(next) as (keyof StoredLead)[]).some(
    (key) => JSON.stringify(next[key] ?? null) !== JSON.stringify(before[key] ?? null),
  );
}
