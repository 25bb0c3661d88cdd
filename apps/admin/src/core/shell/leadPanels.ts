// Panels of the lead page that live in other feature folders. A folder offers
// its panel in a `leadPanels.ts` beside its views, for example:
//   export const leadPanels: LeadPanelLoaders = { contacts: () => import('./ContactSearchPanel') };
// The lead page decides where each key sits and draws nothing for a key that
// no folder offers:
//   `contacts`  the contact search, right under the lead form;
//   `email`     the contact and e-mail panel, among the lead's own panels,
//               after the sales details and before the timeline.
// A panel's module default-exports a component taking LeadPanelProps. The
// page builds the panels afresh when the saved lead's customer or contact
// changes, and bumps `reloads` each time it reads the lead again, so a
// panel that keys its reads on `reloads` stays in step with the page.
import type { ComponentType } from 'preact';
import type { BackendClient } from '../api';
import type { Address } from '../address';
import type { Role } from '../companies';
import type { Notify } from './useToast';

export type LeadPanelKey = 'contacts' | 'email';

/** The saved lead as the panels read it (not the form's unsaved edits). */
export interface PanelLead {
  id: string;
  name: string;
  status: string;
  customer_id: string | null;
  site_address: string | null;
  address_parts: Address | null;
  contact_name: string | null;
  contact_email: string | null;
  contact_phone: string | null;
  /** The city permit it came from, as copied when it was saved; null for other leads. */
  permit_snapshot: Record<string, unknown> | null;
  first_contact_at: string | null;
  project_id: string | null;
}

/** The lead's customer, when it has one. */
export interface PanelCustomer {
  id: string;
  name: string;
  contact_name: string | null;
  contact_email: string | null;
  contact_phone: string | null;
}

export interface LeadPanelProps {
  client: BackendClient;
  companyId: string;
  lead: PanelLead;
  customer: PanelCustomer | null;
  myRole: Role;
  notify: Notify;
  /** True while the lead form holds edits that are not saved (actions that write the lead wait). */
  formChanged: boolean;
  /** Goes up by one each time the page reads the lead again; 0 at first. */
  reloads: number;
  /** The panel changed the lead or its timeline: the page reads the lead and its panels again. */
  onLeadChanged: () => void;
}

export type LeadPanelModule = { default: ComponentType<LeadPanelProps> };
export type LeadPanelLoaders = Partial<Record<LeadPanelKey, () => Promise<LeadPanelModule>>>;

const lists = import.meta.glob<{ leadPanels: LeadPanelLoaders }>('../../*/leadPanels.ts', {
  eager: true,
});

export const leadPanelLoaders: LeadPanelLoaders = Object.assign(
  {},
  ...Object.values(lists).map((m) => m.leadPanels),
);
