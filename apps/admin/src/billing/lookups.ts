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

export const EMPTY_LOOKUPS: BillingLookups = {
  projects: [],
  customers: [],
  settings: DEFAULT_SETTINGS,
  logo: null,
};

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
    settings: settings[0] ?? DEFAULT_SETTINGS,
    logo: branding[0]?.logo_png ?? null,
  };
}

/** The lookups of a company, loaded once per page; a failure goes to `onError`. */
export function useLookups(
  client: BackendClient,
  companyId: string,
  onError: (text: string) => void,
) {
  const [lookups, setLookups] = useState<BillingLookups>(EMPTY_LOOKUPS);
  useEffect(() => {
    let current = true;
    loadLookups(client, companyId).then(
      (loaded) => current && setLookups(loaded),
      (failure) => current && onError(errorText(failure)),
    );
    return () => {
      current = false;
    };
    // onError is the page's error setter, the same for the life of the page.
  }, [client, companyId]);
  return lookups;
}

/** A project as menus show it: closed ones say so. */
export function projectOptionLabel(project: LookupProject): string {
  return project.status === 'closed' ? `${project.name} (closed)` : project.name;
}
