// A company's billing settings: the row, its form copy, the checks and what
// `billing_save_settings` is sent.
import { addressProblem, readAddress, type Address } from '../core/address';
import { contactProblem } from '../core/ContactField';
import { emailStored } from '../core/email';
import { parsePercent, percentInput } from '../core/percent';
import { phoneStored } from '../core/phone';
import { gstNumberDisplay, gstNumberProblem, gstNumberStored } from '../money-rules/gstNumber';

export const SETTINGS_COLUMNS =
  'tenant_id,address_parts,invoice_prefix,next_invoice_number,estimate_prefix,next_estimate_number,gst_rate_bp,pst_rate_bp,default_terms_days,business_name,business_address,business_phone,business_email,gst_number,pst_number,invoice_note,holdback_default_on,holdback_rate_bp';

export interface SettingsRow {
  address_parts: Address | null;
  invoice_prefix: string;
  next_invoice_number: number;
  estimate_prefix: string;
  next_estimate_number: number;
  gst_rate_bp: number;
  pst_rate_bp: number;
  default_terms_days: number;
  business_name: string | null;
  business_address: string | null;
  business_phone: string | null;
  business_email: string | null;
  gst_number: string | null;
  pst_number: string | null;
  invoice_note: string | null;
  /** New projects keep a holdback (Builders Lien Act) at this rate. */
  holdback_default_on: boolean;
  holdback_rate_bp: number;
}

/** What every page uses while a company has no settings row. */
export const DEFAULT_SETTINGS: SettingsRow = {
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
  holdback_default_on: false,
  holdback_rate_bp: 1000,
};

/** The settings from a backend answer; the defaults for what is missing or malformed. */
export function readSettings(value: unknown): SettingsRow {
  if (!value || typeof value !== 'object') return { ...DEFAULT_SETTINGS };
  const row = value as Record<string, unknown>;
  const text = (key: keyof SettingsRow) =>
    typeof row[key] === 'string' ? (row[key] as string) : null;
  const whole = (key: keyof SettingsRow, fallback: number) =>
    typeof row[key] === 'number' && Number.isSafeInteger(row[key])
      ? (row[key] as number)
      : fallback;
  return {
    address_parts: readAddress(row.address_parts),
    invoice_prefix: text('invoice_prefix') ?? DEFAULT_SETTINGS.invoice_prefix,
    next_invoice_number: whole('next_invoice_number', DEFAULT_SETTINGS.next_invoice_number),
    estimate_prefix: text('estimate_prefix') ?? DEFAULT_SETTINGS.estimate_prefix,
    next_estimate_number: whole('next_estimate_number', DEFAULT_SETTINGS.next_estimate_number),
    gst_rate_bp: whole('gst_rate_bp', DEFAULT_SETTINGS.gst_rate_bp),
    pst_rate_bp: whole('pst_rate_bp', DEFAULT_SETTINGS.pst_rate_bp),
    default_terms_days: whole('default_terms_days', DEFAULT_SETTINGS.default_terms_days),
    business_name: text('business_name'),
    business_address: text('business_address'),
    business_phone: text('business_phone'),
    business_email: text('business_email'),
    gst_number: text('gst_number'),
    pst_number: text('pst_number'),
    invoice_note: text('invoice_note'),
    holdback_default_on: row.holdback_default_on === true,
    holdback_rate_bp: whole('holdback_rate_bp', DEFAULT_SETTINGS.holdback_rate_bp),
  };
}

export interface SettingsForm {
  invoice_prefix: string;
  next_invoice_number: string;
  estimate_prefix: string;
  next_estimate_number: string;
  gst_rate: string;
  pst_rate: string;
  default_terms_days: string;
  business_name: string;
  business_address: string;
  business_phone: string;
  business_email: string;
  gst_number: string;
  pst_number: string;
  invoice_note: string;
  address_parts: Address | null;
  holdback_default_on: boolean;
  holdback_rate: string;
}

export function formOf(row: SettingsRow): SettingsForm {
  return {
    invoice_prefix: row.invoice_prefix,
    next_invoice_number: String(row.next_invoice_number),
    estimate_prefix: row.estimate_prefix,
    next_estimate_number: String(row.next_estimate_number),
    gst_rate: percentInput(row.gst_rate_bp),
    pst_rate: percentInput(row.pst_rate_bp),
    default_terms_days: String(row.default_terms_days),
    business_name: row.business_name ?? '',
    business_address: row.business_address ?? '',
    business_phone: row.business_phone ?? '',
    business_email: row.business_email ?? '',
    gst_number: gstNumberDisplay(row.gst_number),
    pst_number: row.pst_number ?? '',
    invoice_note: row.invoice_note ?? '',
    address_parts: row.address_parts,
    holdback_default_on: row.holdback_default_on,
    holdback_rate: percentInput(row.holdback_rate_bp),
  };
}

export function formsDiffer(a: SettingsForm, b: SettingsForm): boolean {
  return JSON.stringify(a) !== JSON.stringify(b);
}

export const SETTINGS_PROBLEMS = {
  invoicePrefix: 'Invoice prefix: up to 12 letters, digits, spaces or # / _ . -',
  estimatePrefix: 'Estimate prefix: up to 12 letters, digits, spaces or # / _ . -',
  nextInvoice: 'Next invoice number: a whole number, e.g. 1001.',
  nextEstimate: 'Next estimate number: a whole number, e.g. 1001.',
  gst: 'GST rate: a percent from 0 to 25, e.g. 5.',
  pst: 'PST rate: a percent from 0 to 25, e.g. 5.',
  terms: 'Payment terms: a number of days from 0 to 120 (30 = net 30).',
  name: 'Business name is too long (200 characters at most).',
  address: 'Address is too long (300 characters at most).',
  phone: 'Phone is too long (40 characters at most).',
  pstNumber: 'PST number: letters, digits and - only (20 at most).',
  note: 'The invoice note is too long (1000 characters at most).',
  holdbackRate: 'Holdback rate: a percent above 0 and at most 100, e.g. 10.',
} as const;

const PREFIX = /^[A-Za-z0-9 #/_.-]{0,12}$/;
const length = (text: string) => Array.from(text).length;

/** A next number as typed: 1 to 999 999 999, or null when it is not one. */
export function parseNextNumber(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d{1,9}$/.test(trimmed)) return null;
  const number = Number(trimmed);
  return number >= 1 ? number : null;
}

function parseTerms(text: string): number | null {
  const trimmed = text.trim();
  if (!/^\d{1,3}$/.test(trimmed)) return null;
  const days = Number(trimmed);
  return days <= 120 ? days : null;
}

/** The holdback rate as basis points: above 0 and at most 100 %. */
function parseHoldbackRate(text: string): number | null {
  const parsed = parsePercent(text, 100);
  return parsed.problem || !parsed.value ? null : parsed.value;
}

function parseRate(text: string): number | null {
  const parsed = parsePercent(text, 25);
  return parsed.problem ? null : parsed.value;
}

/** The first problem of the settings form; empty when it may be saved. */
export function settingsProblem(form: SettingsForm, stored: SettingsRow): string {
  if (form.address_parts) {
    const problem = addressProblem(form.address_parts);
    if (problem) return problem;
  }
  const phone = contactProblem('phone', form.business_phone, false, stored.business_phone);
  if (phone) return phone;
  const email = contactProblem('email', form.business_email, false, stored.business_email);
  if (email) return email;
  if (!PREFIX.test(form.invoice_prefix)) return SETTINGS_PROBLEMS.invoicePrefix;
  if (!PREFIX.test(form.estimate_prefix)) return SETTINGS_PROBLEMS.estimatePrefix;
  if (parseNextNumber(form.next_invoice_number) === null) return SETTINGS_PROBLEMS.nextInvoice;
  if (parseNextNumber(form.next_estimate_number) === null) return SETTINGS_PROBLEMS.nextEstimate;
  if (parseRate(form.gst_rate) === null) return SETTINGS_PROBLEMS.gst;
  if (parseRate(form.pst_rate) === null) return SETTINGS_PROBLEMS.pst;
  if (parseTerms(form.default_terms_days) === null) return SETTINGS_PROBLEMS.terms;
  if (length(form.business_name.trim()) > 200) return SETTINGS_PROBLEMS.name;
  if (length(form.business_address.trim()) > 300) return SETTINGS_PROBLEMS.address;
  if (length(form.business_phone.trim()) > 40) return SETTINGS_PROBLEMS.phone;
  const gst = gstNumberProblem(form.gst_number);
  if (gst) return gst;
  const pst = form.pst_number.trim();
  if (pst !== '' && !/^[A-Za-z0-9-]{1,20}$/.test(pst)) return SETTINGS_PROBLEMS.pstNumber;
  if (length(form.invoice_note.trim()) > 1000) return SETTINGS_PROBLEMS.note;
  if (parseHoldbackRate(form.holdback_rate) === null) return SETTINGS_PROBLEMS.holdbackRate;
  return '';
}

/** A contact value: as typed (trimmed) while unchanged, else in its stored form. */
function contactValue(
  value: string,
  storedValue: string | null,
  normal: (text: string) => string,
): string {
  return value === (storedValue ?? '') ? value.trim() : normal(value);
}

/** `p_settings` for a checked form. The next numbers go only when they differ from the stored ones. */
export function settingsPayload(form: SettingsForm, stored: SettingsRow): Record<string, unknown> {
  const payload: Record<string, unknown> = {
    address_parts: form.address_parts,
    invoice_prefix: form.invoice_prefix,
    estimate_prefix: form.estimate_prefix,
    gst_rate_bp: parseRate(form.gst_rate),
    pst_rate_bp: parseRate(form.pst_rate),
    default_terms_days: parseTerms(form.default_terms_days),
    business_name: form.business_name.trim(),
    business_address: form.business_address.trim(),
    business_phone: contactValue(form.business_phone, stored.business_phone, phoneStored),
    business_email: contactValue(form.business_email, stored.business_email, emailStored),
    gst_number: gstNumberStored(form.gst_number),
    pst_number: form.pst_number.trim(),
    invoice_note: form.invoice_note.trim(),
    holdback_default_on: form.holdback_default_on,
    holdback_rate_bp: parseHoldbackRate(form.holdback_rate),
  };
  const nextInvoice = parseNextNumber(form.next_invoice_number);
  if (nextInvoice !== stored.next_invoice_number) payload.next_invoice_number = nextInvoice;
  const nextEstimate = parseNextNumber(form.next_estimate_number);
  if (nextEstimate !== stored.next_estimate_number) payload.next_estimate_number = nextEstimate;
  return payload;
}

/** `p_settings` that puts back every field of a stored row, the next numbers included. */
export function restorePayload(row: SettingsRow): Record<string, unknown> {
  return { ...row };
}
