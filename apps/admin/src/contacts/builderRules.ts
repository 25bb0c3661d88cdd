// The Builders page's rows and contact cells, read and checked.
import { linkable, type LegalStatus } from './contactRules';

export interface BuilderRow {
  name: string;
  cities: string[];
  last_permit_on: string | null;
  permits_90d: number;
  permits_12m: number;
  open_leads: number;
  won: number;
  last_contact_at: string | null;
  customer_id: string | null;
}

export interface BuilderContacts {
  email: { value: string; source: string } | null;
  phone: { value: string } | null;
  website: string | null;
  legal_status: LegalStatus;
}

const count = (value: unknown): number =>
  typeof value === 'number' && Number.isSafeInteger(value) && value >= 0 ? value : 0;
const text = (value: unknown): string | null =>
  typeof value === 'string' && value !== '' ? value : null;

export function readBuilders(answer: unknown): BuilderRow[] {
  const items = (answer as { items?: unknown } | null)?.items;
  if (!Array.isArray(items)) return [];
  return items.flatMap((value: unknown) => {
    if (!value || typeof value !== 'object') return [];
    const row = value as Record<string, unknown>;
    if (typeof row.name !== 'string' || row.name === '') return [];
    return [
      {
        name: row.name,
        cities: Array.isArray(row.cities)
          ? row.cities.filter((c): c is string => typeof c === 'string')
          : [],
        last_permit_on: text(row.last_permit_on),
        permits_90d: count(row.permits_90d),
        permits_12m: count(row.permits_12m),
        open_leads: count(row.open_leads),
        won: count(row.won),
        last_contact_at: text(row.last_contact_at),
        customer_id: text(row.customer_id),
      },
    ];
  });
}

/** The contact map by builder name; an entry that is not readable is left out. */
export function readBuilderContacts(answer: unknown): Map<string, BuilderContacts> {
  const out = new Map<string, BuilderContacts>();
  const items = (answer as { items?: unknown } | null)?.items;
  if (!items || typeof items !== 'object' || Array.isArray(items)) return out;
  for (const [name, value] of Object.entries(items as Record<string, unknown>)) {
    if (!value || typeof value !== 'object') continue;
    const row = value as Record<string, unknown>;
    const email = row.email as Record<string, unknown> | null | undefined;
    const phone = row.phone as Record<string, unknown> | null | undefined;
    out.set(name, {
      email:
        email && typeof email.value === 'string'
          ? { value: email.value, source: typeof email.source === 'string' ? email.source : '' }
          : null,
      phone: phone && typeof phone.value === 'string' ? { value: phone.value } : null,
      website: linkable(text(row.website)) ? (row.website as string) : null,
      legal_status:
        row.legal_status === 'active' || row.legal_status === 'historical'
          ? row.legal_status
          : 'unknown',
    });
  }
  return out;
}
