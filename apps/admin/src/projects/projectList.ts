// The Projects list's reads: one page of projects, then their sites, crews
// and today's FLHA forms by id.

import type { BackendClient } from '../core/api';
import { idFilter, pageQuery, pageRows } from '../core/paging';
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
): string {
  const status = tab === 'all' ? '' : `&status=eq.${tab}`;
  return (
    `select=id,tenant_id,name,status,created_at&tenant_id=eq.${encodeURIComponent(companyId)}` +
    status +
    pageQuery('name', page, { column: 'name', term: search })
  );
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

/** Reads one page of the list with its side facts; any failed read fails the whole load. */
export async function loadProjects(
  client: BackendClient,
  companyId: string,
  tab: ProjectsTab,
  page: number,
  search: string,
  fieldOn: boolean,
  now: Date = new Date(),
): Promise<ProjectsPageData> {
  const read = await client.select<unknown>('projects', listQuery(companyId, tab, page, search));
  const { rows, hasNext } = pageRows(read.filter(isListRow));
  if (rows.length === 0) return { rows: [], hasNext };

  const company = `tenant_id=eq.${encodeURIComponent(companyId)}`;
  const ids = `project_id=${idFilter(rows.map((row) => row.id))}`;
  const [sites, assignments, forms] = await Promise.all([
    client.select<{ project_id?: unknown; site_address?: unknown }>(
      'project_sites',
      `select=project_id,site_address&${company}&${ids}`,
    ),
    client.select<{ project_id?: unknown }>(
      'project_assignments',
      `select=project_id&${company}&${ids}&limit=5000`,
    ),
    fieldOn
      ? client.select<{ project_id?: unknown }>(
          'field_records',
          `select=project_id&${company}&${ids}&record_type=eq.flha` +
            `&received_at=gte.${encodeURIComponent(startOfToday(now))}&limit=5000`,
        )
      : Promise.resolve([]),
  ]);

  const addresses = new Map<unknown, string>();
  for (const site of sites) {
    addresses.set(site.project_id, typeof site.site_address === 'string' ? site.site_address : '');
  }
  const crews = new Map<unknown, number>();
  for (const assignment of assignments) {
    crews.set(assignment.project_id, (crews.get(assignment.project_id) ?? 0) + 1);
  }
  const flha = new Set(forms.map((form) => form.project_id));

  return {
    hasNext,
    rows: rows.map((row) => ({
      ...row,
      siteAddress: addresses.get(row.id) ?? '',
      crew: crews.get(row.id) ?? 0,
      flhaToday: flha.has(row.id),
    })),
  };
}
