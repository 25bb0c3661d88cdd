import { useEffect, useState } from 'preact/hooks';
import type { BackendClient } from '../core/api';
import { errorText } from '../core/errorText';
import { type BillingSettings, DEFAULT_SETTINGS, SETTINGS_COLUMNS } from './documentRules';

// What every estimate and invoice page reads on open: the projects and
// customers for its menus, the billing settings and the company logo.

export interface LookupProject {
  id: string;
  name: string;
  status: string;
}

export interface LookupCustomer {
  id: string;
  name: string;
  payment_terms_days: number | null;
  contact_name: string | null;
  contact_phone: string | null;
  contact_email: string | null;
  billing_address: string | null;
}

export interface BillingLookups {
  projects: LookupProject[];
  customers: LookupCustomer[];
  settings: BillingSettings;
  logo: string | null;
}

/**
 * The lookups as a page holds them. Until the company's settings are read
 * there are no rates or next numbers to show: pages show that they are
 * loading, or that the read failed, and never a stand-in rate or number.
 */
export type LookupsState =
  | { status: 'loading'; lookups: BillingLookups }
  | { status: 'ready'; lookups: BillingLookups }
  | { status: 'failed'; lookups: BillingLookups; error: string };

/** What lists show before the lookups arrive: no names yet. */
export const EMPTY_LOOKUPS: BillingLookups = {
  projects: [],
  customers: [],
  settings: DEFAULT_SETTINGS,
  logo: null,
};

export const SETTINGS_LOADING = 'Reading the company’s billing settings…';
export const settingsFailed = (error: string) =>
  `The company’s billing settings could not be read, so there are no tax rates or numbers to show: ${error} Reload the page to try again.`;

export async function loadLookups(
  client: BackendClient,
  companyId: string,
): Promise<BillingLookups> {
  const company = encodeURIComponent(companyId);
  const [projects, customers, settings, branding] = await Promise.all([
    client.select<LookupProject>(
      'projects',
      `select=id,name,status&tenant_id=eq.${company}&order=status.asc,name.asc&limit=1000`,
    ),
    client.select<LookupCustomer>(
      'customers',
      `select=id,name,payment_terms_days,contact_name,contact_phone,contact_email,billing_address&tenant_id=eq.${company}&order=name.asc&limit=1000`,
    ),
    client.select<BillingSettings>(
      'billing_settings',
      `select=${SETTINGS_COLUMNS}&tenant_id=eq.${company}`,
    ),
    client.select<{ logo_png: string | null }>(
      'tenant_branding',
      `select=logo_png&tenant_id=eq.${company}`,
    ),
  ]);
  return {
    projects,
    customers,
    // A company that never saved its settings uses the documented defaults.
    settings: settings[0] ?? DEFAULT_SETTINGS,
    logo: branding[0]?.logo_png ?? null,
  };
}

/** The lookups of a company, loaded once per page; a failure also goes to `onError`. */
export function useLookups(
  client: BackendClient,
  companyId: string,
  onError: (text: string) => void,
): LookupsState {
  const [state, setState] = useState<LookupsState>({ status: 'loading', lookups: EMPTY_LOOKUPS });
  useEffect(() => {
    let current = true;
    loadLookups(client, companyId).then(
      (loaded) => current && setState({ status: 'ready', lookups: loaded }),
      (failure) => {
        if (!current) return;
        const text = errorText(failure);
        setState({ status: 'failed', lookups: EMPTY_LOOKUPS, error: text });
        onError(text);
      },
    );
    return () => {
      current = false;
    };
    // onError is the page's error setter, the same for the life of the page.
  }, [client, companyId]);
  return state;
}

/** A project as menus show it: closed ones say so. */
export function projectOptionLabel(project: LookupProject): string {
  return project.status === 'closed' ? `${project.name} (closed)` : project.name;
}

/**
 * The customer a new document for a project starts with: the project's own,
 * else the customer of its accepted estimate; null when it has neither or
 * the lookup fails (the person then chooses).
 */
export async function projectCustomer(
  client: BackendClient,
  companyId: string,
  projectId: string,
): Promise<string | null> {
  const company = encodeURIComponent(companyId);
  const id = encodeURIComponent(projectId);
  try {
    const [projects, estimates] = await Promise.all([
      client.select<{ customer_id: string | null }>(
        'projects',
        `select=customer_id&tenant_id=eq.${company}&id=eq.${id}`,
      ),
      client.select<{ customer_id: string | null }>(
        'estimates',
        `select=customer_id&tenant_id=eq.${company}&project_id=eq.${id}&kind=eq.estimate&status=eq.accepted`,
      ),
    ]);
    return projects[0]?.customer_id ?? estimates[0]?.customer_id ?? null;
  } catch {
    return null;
  }
}

/**
 * Puts the project's customer in a start form when a project is chosen,
 * unless the person picked a customer of their own meanwhile.
 */
export function useProjectCustomer(
  client: BackendClient,
  companyId: string,
  projectId: string,
  fill: (customerId: string) => void,
): void {
  useEffect(() => {
    if (!projectId) return undefined;
    let current = true;
    void projectCustomer(client, companyId, projectId).then((found) => {
      if (current && found) fill(found);
    });
    return () => {
      current = false;
    };
    // fill is the page's state setter, the same for the life of the page.
  }, [client, companyId, projectId]);
}
