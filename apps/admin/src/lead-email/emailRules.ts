// The rules of the lead's Contact panel: who the contact is, whether the
// company may e-mail them, and how each lead e-mail's status reads.
import type { Tone } from '@gantrex/theme/controls';
import type { PanelCustomer, PanelLead } from '../core/shell/leadPanels';

export type ConsentBasis = 'published_business_contact' | 'existing_business' | 'express';

export const CONSENT_BASES: readonly { value: ConsentBasis; label: string; help: string }[] = [
  {
    value: 'published_business_contact',
    label: 'Published business contact',
    help: 'The address is on their website, sign or listing. Paste where.',
  },
  {
    value: 'existing_business',
    label: 'Existing business',
    help: 'They asked you for a price (6 months) or are a customer (2 years). Pick the end date.',
  },
  {
    value: 'express',
    label: 'They said yes',
    help: 'They agreed to get your emails (in writing or recorded).',
  },
];

export function basisLabel(basis: string): string {
  return CONSENT_BASES.find((b) => b.value === basis)?.label ?? basis;
}

export interface LeadContact {
  /** The customer's name; empty without a customer. */
  name: string;
  contactName: string;
  email: string;
  phone: string;
}

const own = (value: string | null | undefined) => (value ?? '').trim();

/**
 * The contact of a lead: its own contact fields, each falling back to its
 * customer's; null when there is neither a customer nor any contact field.
 */
export function leadContact(lead: PanelLead, customer: PanelCustomer | null): LeadContact | null {
  const hasOwn = [lead.contact_name, lead.contact_email, lead.contact_phone].some(
    (v) => own(v) !== '',
  );
  if (!customer && !hasOwn) return null;
  return {
    name: own(customer?.name),
    contactName: own(lead.contact_name) || own(customer?.contact_name),
    email: own(lead.contact_email) || own(customer?.contact_email),
    phone: own(lead.contact_phone) || own(customer?.contact_phone),
  };
}

/** The address to e-mail: the contact's, in lower case. */
export function emailToUse(contact: LeadContact | null): string {
  return contact ? contact.email.toLowerCase() : '';
}

export interface Consent {
  basis: string;
  expires_on: string | null;
}

/** A consent lets the company e-mail while it has no end date or ends today or later. */
export function consentValid(consent: Consent, today: string): boolean {
  return consent.expires_on === null || consent.expires_on >= today;
}

export function readConsent(value: unknown): Consent | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.basis !== 'string') return null;
  return {
    basis: row.basis,
    expires_on: typeof row.expires_on === 'string' ? row.expires_on : null,
  };
}

/** The labels of the valid consents' bases, as the status line names them. */
export function validBases(consents: Consent[], today: string): string {
  return [
    ...new Set(consents.filter((c) => consentValid(c, today)).map((c) => basisLabel(c.basis))),
  ].join(', ');
}

/** "tel:" with only the digits and "+" of the number. */
export function telLink(phone: string): string {
  return `tel:${phone.replace(/[^\d+]/g, '')}`;
}

export function smsLink(phone: string): string {
  return `sms:${phone.replace(/[^\d+]/g, '')}`;
}

export interface LeadEmail {
  id: string;
  to_email: string;
  subject: string;
  status: string;
  provider_id: string | null;
  created_at: string;
  last_error: string | null;
}

export const EMAIL_COLUMNS = 'id,to_email,subject,status,provider_id,created_at,last_error';

export function readLeadEmail(value: unknown): LeadEmail | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (
    typeof row.id !== 'string' ||
    typeof row.status !== 'string' ||
    typeof row.created_at !== 'string'
  ) {
    return null;
  }
  const text = (v: unknown) => (typeof v === 'string' ? v : null);
  return {
    id: row.id,
    to_email: text(row.to_email) ?? '',
    subject: text(row.subject) ?? '',
    status: row.status,
    provider_id: text(row.provider_id),
    created_at: row.created_at,
    last_error: text(row.last_error),
  };
}

/** How a lead e-mail's status reads, and its tone. */
export function emailStatus(email: Pick<LeadEmail, 'status' | 'provider_id' | 'last_error'>): {
  text: string;
  tone: Tone;
} {
  if (email.provider_id?.startsWith('dry-run:'))
    return { text: 'Test mode — not emailed', tone: 'neutral' };
  const error = email.last_error?.trim() ?? '';
  switch (email.status) {
    case 'queued':
      return error
        ? { text: 'Waiting to retry', tone: 'wait' }
        : { text: 'Sending…', tone: 'wait' };
    case 'sent':
      return { text: 'Sent', tone: 'ok' };
    case 'delivered':
      return { text: 'Delivered', tone: 'ok' };
    case 'bounced':
      return { text: 'Bounced — now do not contact', tone: 'bad' };
    case 'complained':
      return { text: 'Marked as spam — now do not contact', tone: 'bad' };
    case 'failed':
      return { text: error ? `Not sent: ${error}` : 'Not sent', tone: 'bad' };
    default:
      return { text: email.status, tone: 'neutral' };
  }
}

/** The status line under the contact for an e-mail address. */
export function consentLine(address: string, suppressed: boolean, bases: string): string {
  if (suppressed) return `${address} is do not contact (unsubscribed, bounced or marked).`;
  if (bases) return `You may email ${address} (${bases}).`;
  return `Before emailing ${address}, record how you may email it (Canada’s anti-spam law).`;
}
