import type { BackendClient } from '../core/api';
import type { Route } from '../core/shell/routes';
import type { Notify } from '../core/shell/useToast';

export type { Route } from '../core/shell/routes';
export type { Notify } from '../core/shell/useToast';

/** What the app shell hands to the Projects page. */
export interface ProjectsPageProps {
  client: BackendClient;
  companyId: string;
  go: (route: Route) => void;
  notify: Notify;
  /** Whether the company's field safety module is on. */
  fieldOn: boolean;
  /** Tells the shell that the company's active projects changed. */
  refreshShared?: (what: 'projects') => void;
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
