// What the project page reads when it opens and after every change.
import type { BackendClient } from '../core/api';
import type { Milestone } from './milestoneRules';
import type { CustomerChoice, ProjectRow, SiteRow } from './types';

export const PROJECT_COLUMNS =
  'id,tenant_id,name,status,created_at,customer_id,start_date,end_date,notes,color,permit_number,on_hold';
const SITE_COLUMNS =
  'id,project_id,name,site_address,site_contact,address_parts,contact_name,contact_phone,known_hazards';

export const NOT_FOUND = 'Project not found in this company.';

export interface CrewMember {
  /** The membership id. */
  id: string;
  role: string;
  name: string;
}

export interface ProjectLead {
  id: string;
  name: string;
  customerId: string | null;
  customerName: string;
}

export interface ProjectPageData {
  project: ProjectRow;
  site: SiteRow | null;
  /** Every active member, by name. */
  members: CrewMember[];
  /** The members on this project. */
  crew: CrewMember[];
  customers: CustomerChoice[];
  lead: ProjectLead | null;
  milestones: Milestone[];
}

function eq(column: string, value: string): string {
  return `${column}=eq.${encodeURIComponent(value)}`;
}

/** A read whose failure leaves an empty list, as the page's side lists do. */
async function orEmpty<T>(read: Promise<T[]>): Promise<T[]> {
  try {
    return await read;
  } catch {
    return [];
  }
}

async function loadLead(
  client: BackendClient,
  company: string,
  projectId: string,
): Promise<ProjectLead | null> {
  const leads = await client.select<{ id: string; name: string; customer_id: string | null }>(
    'leads',
    `select=id,name,customer_id&${company}&${eq('project_id', projectId)}`,
  );
  const lead = leads[0];
  if (!lead) return null;
  let customerName = '';
  if (lead.customer_id) {
    const customers = await client.select<{ name: string }>(
      'customers',
      `select=name&${company}&${eq('id', lead.customer_id)}`,
    );
    customerName = customers[0]?.name ?? '';
  }
  return { id: lead.id, name: lead.name, customerId: lead.customer_id, customerName };
}

/** Throws NOT_FOUND when the project is not one of the company's. */
export async function loadProjectPage(
  client: BackendClient,
  companyId: string,
  projectId: string,
  crmOn: boolean,
): Promise<ProjectPageData> {
  const company = eq('tenant_id', companyId);
  const project = eq('project_id', projectId);
  const [projects, sites, assignments, memberships, profiles, customers, milestones, lead] =
    await Promise.all([
      client.select<ProjectRow>(
        'projects',
        `select=${PROJECT_COLUMNS}&${company}&${eq('id', projectId)}`,
      ),
      client.select<SiteRow>('project_sites', `select=${SITE_COLUMNS}&${company}&${project}`),
      client.select<{ member_id: string }>(
        'project_assignments',
        `select=member_id&${company}&${project}&limit=1000`,
      ),
      client.select<{ id: string; role: string }>(
        'memberships',
        `select=id,role&${company}&status=eq.active&limit=1000`,
      ),
      client.select<{ member_id: string; display_name: string | null }>(
        'profiles',
        `select=member_id,display_name&${company}&limit=1000`,
      ),
      orEmpty(
        client.select<CustomerChoice>(
          'customers',
          `select=id,name&${company}&order=name.asc&limit=1000`,
        ),
      ),
      orEmpty(
        client.select<Milestone>(
          'project_milestones',
          `select=id,project_id,name,sort,status,start_date,end_date&${company}&${project}&limit=100`,
        ),
      ),
      crmOn ? loadLead(client, company, projectId) : Promise.resolve(null),
    ]);
  const found = projects[0];
  if (!found) throw new Error(NOT_FOUND);
  const names = new Map(profiles.map((p) => [p.member_id, p.display_name ?? '']));
  const members = memberships
    .map((m) => ({ id: m.id, role: m.role, name: names.get(m.id) || '(no name)' }))
    .sort((a, b) => a.name.localeCompare(b.name));
  const on = new Set(assignments.map((a) => a.member_id));
  return {
    project: found,
    // A project may have more than one site row; the last one read is its site.
    site: sites[sites.length - 1] ?? null,
    members,
    crew: members.filter((m) => on.has(m.id)),
    customers,
    lead,
    milestones,
  };
}
