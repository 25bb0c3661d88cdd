import type { BackendClient } from '../core/api';

/** Where a page can send the person; the app shell keeps it in the address fragment. */
export interface Route {
  page: string;
  id?: string;
}

export interface NotifyAction {
  label: string;
  run: () => void;
}

/** The shell's one message line: a message, optionally with Undo or one action. */
export type Notify = (message: string, undo?: () => Promise<void>, action?: NotifyAction) => void;

/**
 * The shell's unsaved-changes guard: `hold` marks the document as holding
 * unsaved edits until the returned release is called.
 */
export interface UnsavedGuard {
  hold: () => () => void;
}

/** What the app shell hands to the Projects page. */
export interface ProjectsPageProps {
  client: BackendClient;
  companyId: string;
  go: (route: Route) => void;
  notify: Notify;
  /** Whether the company's field safety module is on. */
  fieldOn: boolean;
}

export type ProjectStatus = 'active' | 'closed';

/** A project as the list reads it. */
export interface ProjectListRow {
  id: string;
  tenant_id: string;
  name: string;
  status: string;
  created_at: string;
}

/** A project as the project page reads it. */
export interface ProjectRow extends ProjectListRow {
  customer_id: string | null;
  start_date: string | null;
  end_date: string | null;
  notes: string | null;
  color: string | null;
  permit_number: string | null;
  on_hold: boolean;
}

export interface SiteRow {
  id: string;
  tenant_id: string;
  project_id: string;
  name: string;
  address_parts: unknown;
  site_address: string | null;
  contact_name: string | null;
  contact_phone: string | null;
  site_contact: string | null;
  known_hazards: string[] | null;
}

export interface CustomerChoice {
  id: string;
  name: string;
}
