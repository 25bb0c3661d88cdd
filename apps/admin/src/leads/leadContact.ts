// What a lead's contact gives: the name of a customer made from it, and the
// web search that looks for an e-mail address.
import { newCustomerForm, type CustomerForm } from '../customers/customerRules';

const OWNER_BUILDER = 'owner/builder';

/** The permit's builder, when the copy names one as text. */
export function builderBusinessOf(snapshot: unknown): string | null {
  if (!snapshot || typeof snapshot !== 'object') return null;
  const business = (snapshot as Record<string, unknown>).builder_business;
  return typeof business === 'string' ? business : null;
}

const isOwnerBuilder = (text: string) => text.trim().toLowerCase() === OWNER_BUILDER;

/**
 * The new customer's name: the permit's builder (unless blank or an owner
 * building for themselves), else the contact's name, else the lead's; at
 * most 200 characters.
 */
export function customerNameFor(lead: {
  builderBusiness: string | null;
  contactName: string | null;
  leadName: string;
}): string {
  const business = lead.builderBusiness?.trim() ?? '';
  const name =
    business !== '' && !isOwnerBuilder(business)
      ? business
      : lead.contactName?.trim() || lead.leadName.trim();
  return Array.from(name).slice(0, 200).join('').trim();
}

/** The new-customer form filled from the lead's contact. */
export function customerFormFor(lead: {
  builderBusiness: string | null;
  contactName: string | null;
  contactEmail: string | null;
  contactPhone: string | null;
  leadName: string;
}): CustomerForm {
  return {
    ...newCustomerForm(customerNameFor(lead)),
    contact_name: lead.contactName ?? '',
    contact_email: lead.contactEmail ?? '',
    contact_phone: lead.contactPhone ?? '',
  };
}

const cleanSearchName = (text: string) => text.replace(/["“”]/g, ' ').replace(/\s+/g, ' ').trim();

/** The first name worth searching: the builder, the customer, the contact, the lead. */
export function searchNameFor(names: (string | null | undefined)[]): string {
  for (const name of names) {
    const clean = cleanSearchName(name ?? '');
    if (clean !== '' && !isOwnerBuilder(clean)) return clean;
  }
  return '';
}

/** "Name" email Surrey BC */
export function emailSearchQuery(name: string, city: string | null | undefined): string {
  const place = city?.trim() ? `${city.trim()} ` : '';
  return `"${name}" email ${place}BC`;
}

const DEFAULT_WEB_SEARCH = 'https://www.google.com/search';

/** The web search page, a build setting (VITE_GX_WEB_SEARCH_URL); only an https address is used. */
export function webSearchBase(setting: unknown): string {
  if (typeof setting !== 'string') return DEFAULT_WEB_SEARCH;
  try {
    const url = new URL(setting.trim());
    return url.protocol === 'https:' && url.search === '' && url.hash === ''
      ? url.href
      : DEFAULT_WEB_SEARCH;
  } catch {
    return DEFAULT_WEB_SEARCH;
  }
}

export function emailSearchUrl(base: string, query: string): string {
  return `${base}?q=${encodeURIComponent(query)}`;
}
