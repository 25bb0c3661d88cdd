// The "Edit project" form as plain data: what it starts from, its checks in
// the order the person reads them, and the two payloads it writes.

import type { Address } from '../core/address';
import { addressProblem, addressText, readAddress } from '../core/address';
import { contactProblem } from '../core/ContactField';
import { phoneStored } from '../core/phone';
import { charCount, cleanHazards, isProjectColour, isRealDate, nameProblem } from './projectRules';
import type { ProjectRow, SiteRow } from './types';

export interface ProjectForm {
  name: string;
  customerId: string;
  permitNumber: string;
  startDate: string;
  endDate: string;
  colour: string;
  onHold: boolean;
  notes: string;
  siteName: string;
  /** The structured address, or null while the site has none or keeps its older text. */
  address: Address | null;
  /** The site's older free-text address, as stored; only kept while there are no parts. */
  previousAddress: string;
  /** False while the site still uses the older free-text contact. */
  separateContact: boolean;
  contactName: string;
  contactPhone: string;
  /** The older free-text contact, as stored. */
  previousContact: string;
  hazardsText: string;
}

export interface ProjectPayload {
  name: string;
  customer_id: string | null;
  start_date: string | null;
  end_date: string | null;
  on_hold: boolean;
  color: string | null;
  permit_number: string | null;
  notes: string | null;
}

export interface SitePayload {
  name: string;
  address_parts: Address | null;
  contact_name: string | null;
  contact_phone: string | null;
  site_address: string | null;
  site_contact: string | null;
  known_hazards: string[];
}

/** The site's columns that Undo writes back, exactly as they were stored. */
export type StoredSite = Pick<
  SiteRow,
  | 'address_parts'
  | 'contact_name'
  | 'contact_phone'
  | 'name'
  | 'site_address'
  | 'site_contact'
  | 'known_hazards'
>;

function text(value: string | null | undefined): string {
  return typeof value === 'string' ? value : '';
}

/** The form as the stored project and site fill it; a missing site is a blank one named after the project. */
export function formFrom(project: ProjectRow, site: SiteRow | null): ProjectForm {
  const parts = site ? readAddress(site.address_parts) : null;
  return {
    name: project.name,
    customerId: text(project.customer_id),
    permitNumber: text(project.permit_number),
    startDate: text(project.start_date),
    endDate: text(project.end_date),
    colour: text(project.color),
    onHold: project.on_hold === true,
    notes: text(project.notes),
    siteName: site ? site.name : project.name,
    address: parts,
    previousAddress: parts ? '' : text(site?.site_address),
    separateContact: site !== null && site.contact_name !== null,
    contactName: text(site?.contact_name),
    contactPhone: text(site?.contact_phone),
    previousContact: text(site?.site_contact),
    hazardsText: (site?.known_hazards ?? []).join('\n'),
  };
}

function orNull(value: string): string | null {
  return value === '' ? null : value;
}

export function projectPayload(form: ProjectForm): ProjectPayload {
  return {
    name: form.name.trim(),
    customer_id: orNull(form.customerId),
    start_date: orNull(form.startDate),
    end_date: orNull(form.endDate),
    on_hold: form.onHold,
    color: orNull(form.colour),
    permit_number: orNull(form.permitNumber.trim()),
    notes: orNull(form.notes.trim()),
  };
}

function addressParts(address: Address): Address {
  const { line1, line2, city, province, postal_code } = address;
  return { line1, line2, city, province, postal_code };
}

export function sitePayload(form: ProjectForm): SitePayload {
  return {
    name: form.siteName.trim(),
    address_parts: form.address ? addressParts(form.address) : null,
    contact_name: form.separateContact ? form.contactName.trim() : null,
    contact_phone: orNull(phoneStored(form.contactPhone)),
    site_address: orNull(form.address ? addressText(form.address) : form.previousAddress.trim()),
    site_contact: orNull(form.previousContact.trim()),
    known_hazards: cleanHazards(form.hazardsText).hazards,
  };
}

/** Payloads built the same way compare equal exactly when they would write the same values. */
export function samePayload(
  a: ProjectPayload | SitePayload,
  b: ProjectPayload | SitePayload,
): boolean {
  return JSON.stringify(a) === JSON.stringify(b);
}

export const FORM_PROBLEMS = {
  startDate: 'Start date: choose a real date.',
  endDate: 'End date: choose a real date.',
  endBeforeStart: 'The end date cannot be before the start date.',
  colour: 'Choose one of the colours in the list.',
  permitNumber: 'Permit number is too long (60 characters at most).',
  notes: 'Notes are too long (4000 characters at most).',
  contactName: 'Contact name: at most 120 characters.',
  siteNameEmpty: 'Type a site name.',
  siteNameTooLong: 'The site name is too long (200 characters at most).',
  previousAddress: 'The address is too long (300 characters at most).',
  previousContact: 'The site contact is too long (200 characters at most).',
} as const;

/**
 * The first failing check, project fields first, then the site; empty when
 * the form may be saved. `storedPhone` is the phone the form started from,
 * which never blocks saving the rest.
 */
export function formProblem(form: ProjectForm, storedPhone: string | null = null): string {
  const name = nameProblem(form.name);
  if (name) return name;
  if (form.startDate !== '' && !isRealDate(form.startDate)) return FORM_PROBLEMS.startDate;
  if (form.endDate !== '' && !isRealDate(form.endDate)) return FORM_PROBLEMS.endDate;
  if (form.startDate !== '' && form.endDate !== '' && form.endDate < form.startDate) {
    return FORM_PROBLEMS.endBeforeStart;
  }
  if (form.colour !== '' && !isProjectColour(form.colour)) return FORM_PROBLEMS.colour;
  if (charCount(form.permitNumber.trim()) > 60) return FORM_PROBLEMS.permitNumber;
  if (charCount(form.notes) > 4000) return FORM_PROBLEMS.notes;

  if (form.address) {
    const address = addressProblem(form.address, true);
    if (address) return address;
  }
  if (form.contactPhone.trim() !== '') {
    const phone = contactProblem('phone', form.contactPhone, false, storedPhone);
    if (phone) return phone;
  }
  if (charCount(form.contactName.trim()) > 120) return FORM_PROBLEMS.contactName;
  const siteName = form.siteName.trim();
  if (siteName === '') return FORM_PROBLEMS.siteNameEmpty;
  if (charCount(siteName) > 200) return FORM_PROBLEMS.siteNameTooLong;
  if (charCount(form.previousAddress.trim()) > 300) return FORM_PROBLEMS.previousAddress;
  if (charCount(form.previousContact.trim()) > 200) return FORM_PROBLEMS.previousContact;
  return cleanHazards(form.hazardsText).problem;
}

/** Undo's copy of a stored site: the columns as they were, not as the form would write them. */
export function storedSite(site: SiteRow): StoredSite {
  return {
    name: site.name,
    address_parts: site.address_parts ?? null,
    site_address: site.site_address,
    contact_name: site.contact_name,
    contact_phone: site.contact_phone,
    site_contact: site.site_contact,
    known_hazards: site.known_hazards ?? [],
  };
}
