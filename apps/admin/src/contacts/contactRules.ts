// The contact search as the lead page and the Builders page show it: the
// answers read and checked, the status pill, where a contact was found,
// the notes under an e-mail, phone numbers, and the sentences of actions.
import { ApiError } from '../core/apiError';
import type { Tone } from '@gantrex/theme/controls';

export type SearchState =
  'queued' | 'found' | 'partial' | 'not_found' | 'over_quota' | 'skipped' | 'failed';

const STATES: readonly string[] = [
  'queued',
  'found',
  'partial',
  'not_found',
  'over_quota',
  'skipped',
  'failed',
];

export type Confidence = 'high' | 'medium' | 'low';
export type LegalStatus = 'active' | 'historical' | 'unknown';

export interface FoundContact {
  id: string;
  channel: 'email' | 'phone';
  value: string;
  confidence: Confidence;
  source: string;
  evidence_url: string | null;
  consent_basis_ok: boolean;
  no_solicit_text: boolean;
  domain_ok: boolean | null;
  on_lead: boolean;
}

export interface FoundBuilder {
  display_name: string;
  place_id: string | null;
  website: string | null;
  legal_status: LegalStatus;
}

export interface Enrichment {
  state: SearchState | null;
  contacts: FoundContact[];
  builder: FoundBuilder | null;
  builder_name: string | null;
  auto_filled: boolean;
  contact_source: string | null;
}

const text = (value: unknown): string | null =>
  typeof value === 'string' && value !== '' ? value : null;

function legalOf(value: unknown): LegalStatus {
  return value === 'active' || value === 'historical' ? value : 'unknown';
}

function readContact(value: unknown): FoundContact | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.id !== 'string' || typeof row.value !== 'string') return null;
  if (row.channel !== 'email' && row.channel !== 'phone') return null;
  const confidence =
    row.confidence === 'high' || row.confidence === 'medium' || row.confidence === 'low'
      ? row.confidence
      : 'low';
  return {
    id: row.id,
    channel: row.channel,
    value: row.value,
    confidence,
    source: typeof row.source === 'string' ? row.source : '',
    evidence_url: text(row.evidence_url),
    consent_basis_ok: row.consent_basis_ok === true,
    no_solicit_text: row.no_solicit_text === true,
    domain_ok: typeof row.domain_ok === 'boolean' ? row.domain_ok : null,
    on_lead: row.on_lead === true,
  };
}

/** The lead's contact search as the backend answered it, checked; null when unreadable. */
export function readEnrichment(value: unknown): Enrichment | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  const builder = row.builder as Record<string, unknown> | null | undefined;
  return {
    state:
      typeof row.state === 'string' && STATES.includes(row.state)
        ? (row.state as SearchState)
        : null,
    contacts: (Array.isArray(row.contacts) ? row.contacts : [])
      .map(readContact)
      .filter((c): c is FoundContact => c !== null),
    builder:
      builder && typeof builder === 'object' && typeof builder.display_name === 'string'
        ? {
            display_name: builder.display_name,
            place_id: text(builder.place_id),
            website: text(builder.website),
            legal_status: legalOf(builder.legal_status),
          }
        : null,
    builder_name: text(row.builder_name),
    auto_filled: row.auto_filled === true,
    contact_source: text(row.contact_source),
  };
}

export interface StatusLook {
  text: string;
  tone: Tone;
  /** The search button the state offers, or null. */
  button: string | null;
  searching: boolean;
}

/** The status pill and search button of a state; `resetsOn` is the short reset date when known. */
export function statusLook(
  state: SearchState | null,
  hasContacts: boolean,
  resetsOn: string,
): StatusLook {
  switch (state) {
    case 'queued':
      return { text: 'Searching for contact…', tone: 'wait', button: null, searching: true };
    case 'found':
    case 'partial':
      if (hasContacts)
        return {
          text: state === 'found' ? 'Found' : 'Partly found',
          tone: 'ok',
          button: null,
          searching: false,
        };
      return nothingFound;
    case 'not_found':
      return nothingFound;
    case 'over_quota':
      return {
        text: resetsOn ? `Limit reached, resets ${resetsOn}` : 'Limit reached',
        tone: 'bad',
        button: 'Try again',
        searching: false,
      };
    case 'skipped':
      return {
        text: 'No search: the builder is not a business name',
        tone: 'neutral',
        button: 'Find contact',
        searching: false,
      };
    case 'failed':
      return {
        text: 'The search did not work — try again later',
        tone: 'bad',
        button: 'Try again',
        searching: false,
      };
    case null:
      return {
        text: 'Not searched yet',
        tone: 'neutral',
        button: 'Find contact',
        searching: false,
      };
  }
}

const nothingFound: StatusLook = {
  text: 'Nothing found — add by hand',
  tone: 'neutral',
  button: 'Search again',
  searching: false,
};

/** A found phone as shown: 10 digits as 604-555-0123 (a leading 1 of 11 dropped), else as found. */
export function foundPhone(value: string): string {
  let digits = value.replace(/\D/g, '');
  if (digits.length === 11 && digits.startsWith('1')) digits = digits.slice(1);
  if (digits.length !== 10) return value;
  return `${digits.slice(0, 3)}-${digits.slice(3, 6)}-${digits.slice(6)}`;
}

/** An address that may be opened as a link: http or https only. */
export function linkable(url: string | null): url is string {
  return !!url && /^https?:\/\//i.test(url);
}

/** Which page of their website a contact was found on. */
export function pageLabel(evidenceUrl: string | null): string {
  if (!evidenceUrl) return 'website';
  let path: string;
  try {
    path = new URL(evidenceUrl).pathname.toLowerCase();
  } catch {
    return 'website';
  }
  if (path.includes('contact')) return 'contact page';
  if (path.includes('about')) return 'about page';
  if (path === '' || path === '/') return 'home page';
  return 'website';
}

export const THIRD_PARTY = 'ai_third_party';

/** Where it was found: "Third-party site" or "Their website · {page}". */
export function sourceLabel(contact: Pick<FoundContact, 'source' | 'evidence_url'>): string {
  return contact.source === THIRD_PARTY
    ? 'Third-party site'
    : `Their website · ${pageLabel(contact.evidence_url)}`;
}

/** The note under an e-mail, or null when it may be e-mailed as it is. */
export function emailNote(contact: FoundContact): string | null {
  if (contact.channel !== 'email') return null;
  if (contact.source === THIRD_PARTY)
    return 'Found on a third-party site — you need consent before emailing.';
  if (contact.consent_basis_ok) return null;
  if (contact.no_solicit_text)
    return 'Their site says no unsolicited email — you need consent before emailing.';
  if (contact.domain_ok === false)
    return 'This address may not receive email (no mail server found).';
  return 'You need consent before emailing.';
}

export const CONFIDENCE_LABELS: Record<Confidence, string> = {
  high: 'High confidence',
  medium: 'Medium confidence',
  low: 'Low confidence',
};

export const LEGAL_LABELS: Record<LegalStatus, string> = {
  active: 'Registered (active)',
  historical: 'May be closed (OrgBook)',
  unknown: 'Not in OrgBook',
};

export interface WrongReason {
  value: 'wrong_company' | 'not_working' | 'bounced';
  label: string;
}

/** The reasons a contact can be reported wrong; a bounce only for an e-mail. */
export function wrongReasons(channel: FoundContact['channel']): WrongReason[] {
  const reasons: WrongReason[] = [
    { value: 'wrong_company', label: 'Not this company' },
    { value: 'not_working', label: 'Does not work' },
  ];
  if (channel === 'email') reasons.push({ value: 'bounced', label: 'Email bounced' });
  return reasons;
}

export const TYPE_THE_BUILDER = 'Type the builder’s business name first.';

/** A refusal of the search the panel says in its own words, in this order; null for any other error. */
export function searchRefusal(error: unknown): string | null {
  const message = error instanceof ApiError ? error.message.toLowerCase() : '';
  if (message.includes('type the builder')) return TYPE_THE_BUILDER;
  if (message.includes('private person'))
    return 'That looks like a person’s name. Contact search is for business names only.';
  if (message.includes('2 to 200')) return 'Business name: 2 to 200 characters.';
  return null;
}

/** What the search button's answer says. */
export function searchMessage(state: string | null): string {
  switch (state) {
    case 'over_quota':
      return 'Contact search limit reached for this month.';
    case 'skipped':
      return 'No search: that is not a business name.';
    case 'queued':
      return 'Finding contact… it takes about a minute.';
    default:
      return 'Contact search done.';
  }
}

/** What putting a found contact on the lead says. */
export function usedMessage(contact: FoundContact, consentRecorded: boolean): string {
  if (contact.channel === 'phone') return `${foundPhone(contact.value)} is on the lead.`;
  return consentRecorded
    ? `${contact.value} is on the lead. Published on their own website: you may email it.`
    : `${contact.value} is on the lead. Record consent before emailing.`;
}

/** A website's host name without a leading "www.", for its link's label. */
export function websiteHost(url: string): string {
  try {
    return new URL(url).hostname.replace(/^www\./i, '');
  } catch {
    return url;
  }
}
