// Quick search's reads and how their rows become results.
import type { BackendClient } from '../api';
import { ApiError } from '../apiError';
import { cleanSearchTerm } from '../paging';
import type { Route } from '../shell/routes';

export const SEARCH_WAIT_MS = 250;
export const MIN_TERM_LENGTH = 2;
export const PER_KIND = 6;

export type SearchKind = 'project' | 'person' | 'lead' | 'customer' | 'invoice';

export interface SearchResult {
  /** Unique within one list of results. */
  key: string;
  label: string;
  detail: string;
  route: Route;
}

export interface SearchModules {
  crmOn: boolean;
  billingOn: boolean;
}

export interface SearchRead {
  kind: SearchKind;
  table: string;
  query: string;
  /** Turns the answer's rows into rows of the kind (reads by address answer other shapes). */
  rowsOf?: (rows: unknown[]) => unknown[];
}

const record = (row: unknown): Record<string, unknown> =>
  typeof row === 'object' && row !== null ? (row as Record<string, unknown>) : {};

// A site found by its address answers its project, embedded, and the address.
function projectsOfSites(rows: unknown[]): unknown[] {
  return rows.map((row) => ({
    ...record(record(row).projects),
    address: record(row).site_address,
  }));
}

function customersByAddress(rows: unknown[]): unknown[] {
  return rows.map((row) => ({ ...record(row), address: record(row).billing_address }));
}

/** The cleaned term when it is long enough to search, else null. */
export function searchTerm(typed: string): string | null {
  const term = cleanSearchTerm(typed);
  return Array.from(term).length >= MIN_TERM_LENGTH ? term : null;
}

/** The reads for a cleaned term, in the order their results are listed. */
export function searchReads(
  companyId: string,
  term: string,
  { crmOn, billingOn }: SearchModules,
): SearchRead[] {
  const company = encodeURIComponent(companyId);
  const pattern = encodeURIComponent(`*${term}*`);
  const reads: SearchRead[] = [
    {
      kind: 'project',
      table: 'projects',
      query: `select=id,name,status&tenant_id=eq.${company}&name=ilike.${pattern}&order=status.asc,name.asc&limit=${PER_KIND}`,
    },
    // Offices know a job by its street as often as by its name.
    {
      kind: 'project',
      table: 'project_sites',
      query: `select=site_address,projects(id,name,status)&tenant_id=eq.${company}&site_address=ilike.${pattern}&order=site_address.asc&limit=${PER_KIND}`,
      rowsOf: projectsOfSites,
    },
    {
      kind: 'person',
      table: 'profiles',
      query: `select=member_id,display_name&tenant_id=eq.${company}&display_name=ilike.${pattern}&order=display_name.asc&limit=${PER_KIND}`,
    },
  ];
  if (crmOn) {
    reads.push({
      kind: 'lead',
      table: 'leads',
      query: `select=id,name,status&tenant_id=eq.${company}&name=ilike.${pattern}&order=name.asc&limit=${PER_KIND}`,
    });
  }
  if (crmOn || billingOn) {
    reads.push(
      {
        kind: 'customer',
        table: 'customers',
        query: `select=id,name&tenant_id=eq.${company}&name=ilike.${pattern}&order=name.asc&limit=${PER_KIND}`,
      },
      {
        kind: 'customer',
        table: 'customers',
        query: `select=id,name,billing_address&tenant_id=eq.${company}&billing_address=ilike.${pattern}&order=name.asc&limit=${PER_KIND}`,
        rowsOf: customersByAddress,
      },
    );
  }
  if (billingOn) {
    reads.push({
      kind: 'invoice',
      table: 'invoices',
      query: `select=id,number_text,status&tenant_id=eq.${company}&number_text=ilike.${pattern}&order=number.desc&limit=${PER_KIND}`,
    });
  }
  return reads;
}

function text(row: Record<string, unknown>, name: string): string | null {
  const value = row[name];
  return typeof value === 'string' ? value : null;
}

/** A detail with the first line of the address it was found by, when it was. */
function withAddress(detail: string, row: Record<string, unknown>): string {
  const address = text(row, 'address')?.split('\n')[0]?.trim();
  return address ? `${detail} · ${address}` : detail;
}

function resultOf(kind: SearchKind, row: Record<string, unknown>): SearchResult | null {
  switch (kind) {
    case 'project': {
      const id = text(row, 'id');
      const name = text(row, 'name');
      if (id === null || name === null) return null;
      const detail = withAddress(row.status === 'closed' ? 'Project (closed)' : 'Project', row);
      return { key: `project:${id}`, label: name, detail, route: { page: 'project', id } };
    }
    case 'person': {
      const memberId = text(row, 'member_id');
      const name = text(row, 'display_name');
      if (memberId === null || name === null) return null;
      return {
        key: `person:${memberId}`,
        label: name,
        detail: 'Person · opens the crew list',
        route: { page: 'crew' },
      };
    }
    case 'lead': {
      const id = text(row, 'id');
      const name = text(row, 'name');
      if (id === null || name === null) return null;
      const status = text(row, 'status') ?? '';
      return {
        key: `lead:${id}`,
        label: name,
        detail: `Lead (${status})`,
        route: { page: 'lead', id },
      };
    }
    case 'customer': {
      const id = text(row, 'id');
      const name = text(row, 'name');
      if (id === null || name === null) return null;
      return {
        key: `customer:${id}`,
        label: name,
        detail: withAddress('Customer', row),
        route: { page: 'customer', id },
      };
    }
    case 'invoice': {
      const id = text(row, 'id');
      const number = text(row, 'number_text');
      if (id === null || number === null) return null;
      const detail = row.status === 'void' ? 'Invoice (void)' : 'Invoice';
      return { key: `invoice:${id}`, label: number, detail, route: { page: 'invoice', id } };
    }
  }
}

/** Results from one kind's rows: at most six, each once, rows of the wrong shape left out. */
export function resultsFrom(kind: SearchKind, rows: unknown): SearchResult[] {
  if (!Array.isArray(rows)) return [];
  const results: SearchResult[] = [];
  const seen = new Set<string>();
  for (const row of rows) {
    if (results.length === PER_KIND) break;
    if (typeof row !== 'object' || row === null) continue;
    const result = resultOf(kind, row as Record<string, unknown>);
    if (result && !seen.has(result.key)) {
      seen.add(result.key);
      results.push(result);
    }
  }
  return results;
}

// Leads and invoices come with their modules' own tables; a backend that has
// the module switch but not yet the table has nothing of that kind to find.
const TABLE_MAY_BE_MISSING: ReadonlySet<SearchKind> = new Set(['lead', 'invoice']);

function isMissingTable(failure: unknown): boolean {
  return (
    failure instanceof ApiError &&
    failure.status === 404 &&
    (failure.code === 'PGRST205' || failure.code === '42P01')
  );
}

async function readKind(client: BackendClient, read: SearchRead): Promise<unknown[]> {
  try {
    return await client.select(read.table, read.query);
  } catch (failure) {
    if (TABLE_MAY_BE_MISSING.has(read.kind) && isMissingTable(failure)) return [];
    throw failure;
  }
}

/**
 * Runs every read at once; fails as soon as one does. Each kind lists what
 * its name matched first, then what only its address matched, once each.
 */
export async function runSearch(
  client: BackendClient,
  companyId: string,
  term: string,
  modules: SearchModules,
): Promise<SearchResult[]> {
  const reads = searchReads(companyId, term, modules);
  const answers = await Promise.all(reads.map((read) => readKind(client, read)));
  const byKind = new Map<SearchKind, unknown[]>();
  reads.forEach((read, index) => {
    const rows = answers[index] ?? [];
    byKind.set(read.kind, [...(byKind.get(read.kind) ?? []), ...(read.rowsOf?.(rows) ?? rows)]);
  });
  return [...byKind].flatMap(([kind, rows]) => resultsFrom(kind, rows));
}
