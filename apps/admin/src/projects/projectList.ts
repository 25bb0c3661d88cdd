// The Projects list's read: one page of projects, each with its site, its
// crew and today's FLHA forms, in one round trip.

import type { BackendClient } from '../core/api';
import { pageQuery, pageRows } from '../core/paging';
import type { ProjectListRow } from './types';

export type ProjectsTab = 'active' | 'closed' | 'all';

export const TABS: ReadonlyArray<{ tab: ProjectsTab; label: string }> = [
  { tab: 'active', label: 'Active' },
  { tab: 'closed', label: 'Closed' },
  { tab: 'all', label: 'All' },
];

export function listQuery(
  companyId: string,
  tab: ProjectsTab,
  page: number,
  search: string,
  today?: { fieldOn: boolean; since: string },
): string {
  const status = tab === 'all' ? '' : `&status=eq.${tab}`;
  // The side facts come embedded: the site's address, the crew's rows and,
  // with Field Safety on, today's FLHA forms.
  const side = today
    ? ',project_sites(site_address),project_assignments(member_id)' +
      (today.fieldOn ? ',field_records(id)' : '')
    : '';
  const forms = today?.fieldOn
    ? `&field_records.record_type=eq.flha&field_records.received_at=gte.${encodeURIComponent(today.since)}`
    : '';
  return (
    `select=id,tenant_id,name,status,created_at${side}&tenant_id=eq.${encodeURIComponent(companyId)}` +
    status +
    forms +
    pageQuery('name', page, { column: 'name', term: search })
  );
}

/** The embedded rows of a relation: an array, a single row, or none. */
function embedded(value: unknown): Record<string, unknown>[] {
  if (Array.isArray(value)) return value.filter((row) => typeof row === 'object' && row !== null);
  return typeof value === 'object' && value !== null ? [value as Record<string, unknown>] : [];
}

/** The start of the local day of `now`, as an ISO time in UTC. */
export function startOfToday(now: Date = new Date()): string {
  return new Date(now.getFullYear(), now.getMonth(), now.getDate()).toISOString();
}

export interface ListedProject extends ProjectListRow {
  siteAddress: string;
  crew: number;
  flhaToday: boolean;
}

export interface ProjectsPageData {
  rows: ListedProject[];
  hasNext: boolean;
}

function isListRow(value: unknown): value is ProjectListRow {
  const row = value as Record<string, unknown> | null;
  return (
    !!row &&
    typeof row.id === 'string' &&
    typeof row.name === 'string' &&
    typeof row.status === 'string'
  );
}

/** Reads one page of the list with its side facts, in one read. */
export async function loadProjects(
  client: BackendClient,
  companyId: string,
  tab: ProjectsTab,
  page: number,
  search: string,
  fieldOn: boolean,
  now: Date = new Date(),
): Promise<ProjectsPageData> {
  const read = await client.select<unknown>(
    'projects',
    listQuery(companyId, tab, page, search, { fieldOn, since: startOfToday(now) }),
  );
  const { rows, hasNext } = pageRows(read.filter(isListRow));
  return {
    hasNext,
    rows: rows.map((row) => {
      const side = row as unknown as Record<string, unknown>;
      const address = embedded(side.project_sites)[0]?.site_address;
      return {
        id: row.id,
        tenant_id: row.tenant_id,
        name: row.name,
        status: row.status,
        created_at: row.created_at,
        siteAddress: typeof address === 'string' ? address : '',
        crew: embedded(side.project_assignments).length,
        flhaToday: fieldOn && embedded(side.field_records).length > 0,
      };
    }),
  };
}
