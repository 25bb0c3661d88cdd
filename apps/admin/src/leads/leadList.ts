// The reads of the Leads list: the chosen sort (kept on this PC), one page of
// leads with the stage and source filters and the search, and the names of
// their customers and owners.
import type { BackendClient } from '../core/api';
import { cleanSearchTerm, idFilter, PAGE_SIZE, pageNumber, pageRows } from '../core/paging';
import type { LeadSource } from '../core/shell/routes';
import { LEAD_COLUMNS, readLead, type LeadRow } from './leadRules';
import { STAGES, type Stage } from './leadValues';

export const SORT_KEY = 'gx.leadSort';

export const SORTS = [
  { value: 'name', label: 'Name (A–Z)', order: 'name.asc' },
  { value: 'newest', label: 'Newest added', order: 'created_at.desc' },
  { value: 'oldest', label: 'Oldest added', order: 'created_at.asc' },
  { value: 'value_high', label: 'Highest value', order: 'est_value_cents.desc.nullslast' },
  { value: 'value_low', label: 'Lowest value', order: 'est_value_cents.asc.nullslast' },
] as const;

export type SortKey = (typeof SORTS)[number]['value'];

export function isSortKey(value: unknown): value is SortKey {
  return SORTS.some((sort) => sort.value === value);
}

function pageStorage(): Storage | null {
  try {
    return globalThis.localStorage ?? null;
  } catch {
    return null;
  }
}

/** The sort kept on this PC; a missing or unknown one is by name. */
export function readSort(): SortKey {
  try {
    const kept = pageStorage()?.getItem(SORT_KEY);
    return isSortKey(kept) ? kept : 'name';
  } catch {
    return 'name';
  }
}

export function writeSort(sort: SortKey): void {
  try {
    pageStorage()?.setItem(SORT_KEY, sort);
  } catch {
    // Remembering the sort is a convenience; the list works without it.
  }
}

export type StageFilter = 'open' | Stage | 'all';

export const STAGE_CHIPS: { value: StageFilter; label: string }[] = [
  { value: 'open', label: 'Open' },
  ...STAGES.map((stage) => ({ value: stage.value, label: stage.label })),
  { value: 'all', label: 'All' },
];

export const SOURCE_FILTER_LABELS: Record<LeadSource, string> = {
  permit: 'City permit',
  referral: 'Referral',
  repeat_gc: 'Repeat GC',
  website: 'Website',
  other: 'Other',
  none: 'No source',
};

export interface ListChoice {
  stage: StageFilter;
  source: LeadSource | undefined;
  sort: SortKey;
  page: number;
  search: string;
}

export function leadsQuery(companyId: string, choice: ListChoice): string {
  const stage =
    choice.stage === 'open'
      ? '&status=in.(new,contacted,quoted)'
      : choice.stage === 'all'
        ? ''
        : `&status=eq.${choice.stage}`;
  const source =
    choice.source === undefined
      ? ''
      : choice.source === 'none'
        ? '&source=is.null'
        : `&source=eq.${choice.source}`;
  const order = SORTS.find((sort) => sort.value === choice.sort)?.order ?? 'name.asc';
  const term = cleanSearchTerm(choice.search);
  const search = term === '' ? '' : `&name=ilike.${encodeURIComponent(`*${term}*`)}`;
  return (
    `select=${LEAD_COLUMNS}&tenant_id=eq.${encodeURIComponent(companyId)}${stage}${source}${search}` +
    `&order=${order},id.asc&limit=${PAGE_SIZE + 1}&offset=${pageNumber(choice.page) * PAGE_SIZE}`
  );
}

export interface LeadListPage {
  rows: LeadRow[];
  hasNext: boolean;
  /** Customer names by id, for the page's leads. */
  customers: Map<string, string>;
}

export async function loadLeads(
  client: BackendClient,
  companyId: string,
  choice: ListChoice,
): Promise<LeadListPage> {
  const answer = await client.select('leads', leadsQuery(companyId, choice));
  const { rows, hasNext } = pageRows(answer.map(readLead).filter((row) => row !== null));
  const customers = new Map<string, string>();
  const ids = rows.map((row) => row.customer_id).filter((id) => id !== null);
  if (ids.length > 0) {
    const named = await client.select<{ id?: unknown; name?: unknown }>(
      'customers',
      `select=id,name&tenant_id=eq.${encodeURIComponent(companyId)}&id=${idFilter(ids)}`,
    );
    for (const customer of named) {
      if (typeof customer.id === 'string' && typeof customer.name === 'string') {
        customers.set(customer.id, customer.name);
      }
    }
  }
  return { rows, hasNext, customers };
}
