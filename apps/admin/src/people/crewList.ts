// One page of the crew in two round trips: the profiles, then together their
// memberships (with the trade) and their projects (with name and status),
// each read filtered by the company.
import type { BackendClient } from '../core/api';
import { idFilter, pageQuery, pageRows } from '../core/paging';

export interface CrewProject {
  id: string;
  name: string;
  status: string;
}

export interface CrewMember {
  profileId: string;
  memberId: string;
  userId: string;
  name: string;
  phone: string | null;
  role: string;
  status: string;
  trade: string;
  projects: CrewProject[];
}

interface ProfileRow {
  id: string;
  tenant_id: string;
  member_id: string;
  display_name: string;
  phone: string | null;
}

interface MembershipRow {
  id: string;
  tenant_id: string;
  user_id: string;
  role: string;
  status: string;
  worker_id: string | null;
  inactive_since: string | null;
  /** The worker row of `worker_id`, embedded. */
  workers: { tenant_id: string; trade: string | null } | null;
}

interface AssignmentRow {
  tenant_id: string;
  member_id: string;
  project_id: string;
  /** The project, embedded. */
  projects: (CrewProject & { tenant_id: string }) | null;
}

export const NO_PROJECT_WARNING = 'On no project: sees nothing on the phone.';

/** The warning for an active foreman or worker on no project, or empty. */
export function crewWarning(member: Pick<CrewMember, 'role' | 'status' | 'projects'>): string {
  return member.status === 'active' &&
    (member.role === 'foreman' || member.role === 'worker') &&
    member.projects.length === 0
    ? NO_PROJECT_WARNING
    : '';
}

const byName = new Intl.Collator(undefined, { sensitivity: 'base' });

export function projectChipText(project: CrewProject): string {
  return project.status === 'closed' ? `${project.name} (closed)` : project.name;
}

/**
 * The profiles read for a page: only those with a membership here, and
 * unless removed and suspended people are asked for, only active ones, so
 * every page holds 50 people to show (filtering a page after the read would
 * hide the active people of later pages behind removed ones).
 */
export function crewProfilesQuery(
  companyId: string,
  page: number,
  search: string,
  showInactive: boolean,
): string {
  const membership = showInactive
    ? 'memberships=not.is.null'
    : 'memberships.status=eq.active&memberships=not.is.null';
  return (
    `select=id,tenant_id,member_id,display_name,phone,memberships(status)&tenant_id=eq.${companyId}` +
    `&${membership}` +
    pageQuery('display_name', page, { column: 'display_name', term: search })
  );
}

export async function loadCrew(
  client: BackendClient,
  companyId: string,
  page: number,
  search: string,
  showInactive: boolean,
): Promise<{ rows: CrewMember[]; hasNext: boolean }> {
  const company = `tenant_id=eq.${companyId}`;
  const paged = pageRows(
    await client.select<ProfileRow>(
      'profiles',
      crewProfilesQuery(companyId, page, search, showInactive),
    ),
  );
  const profiles = paged.rows.filter((row) => row.tenant_id === companyId);
  const memberIds = idFilter(profiles.map((row) => row.member_id));
  const [memberships, assignments] =
    profiles.length === 0
      ? [[], []]
      : await Promise.all([
          client.select<MembershipRow>(
            'memberships',
            `select=id,tenant_id,user_id,role,status,worker_id,inactive_since,workers(tenant_id,trade)&${company}&id=${memberIds}`,
          ),
          client.select<AssignmentRow>(
            'project_assignments',
            `select=tenant_id,member_id,project_id,projects(id,tenant_id,name,status)&${company}&member_id=${memberIds}&limit=5000`,
          ),
        ]);

  const membershipOf = new Map(
    memberships.filter((row) => row.tenant_id === companyId).map((row) => [row.id, row]),
  );
  const tradeOf = (membership: MembershipRow): string =>
    membership.workers?.tenant_id === companyId ? (membership.workers.trade ?? '') : '';
  const rows: CrewMember[] = [];
  for (const profile of profiles) {
    const membership = membershipOf.get(profile.member_id);
    // Someone without a membership here is not on this company's crew, and
    // one who lost access since the page was read waits for the next read.
    if (!membership || (!showInactive && membership.status !== 'active')) continue;
    const own = assignments
      .filter((row) => row.member_id === membership.id)
      .flatMap((row) => {
        const project = row.projects;
        return project?.tenant_id === companyId
          ? [{ id: project.id, name: project.name, status: project.status }]
          : [];
      })
      .sort((a, b) => byName.compare(a.name, b.name));
    rows.push({
      profileId: profile.id,
      memberId: membership.id,
      userId: membership.user_id,
      name: profile.display_name,
      phone: profile.phone,
      role: membership.role,
      status: membership.status,
      trade: membership.worker_id ? tradeOf(membership) : '',
      projects: own,
    });
  }
  return { rows, hasNext: paged.hasNext };
}

export const PROFILE_LIMITS = { name: 120, phone: 40, trade: 60 };

/** The first problem of the edit form, or empty. */
export function profileProblem(name: string, phone: string, trade: string | null): string {
  const count = (text: string) => Array.from(text.trim()).length;
  if (name.trim() === '') return 'Type a name.';
  if (count(name) > PROFILE_LIMITS.name) return 'Name: at most 120 characters.';
  if (count(phone) > PROFILE_LIMITS.phone) return 'Phone: at most 40 characters.';
  if (trade !== null && count(trade) > PROFILE_LIMITS.trade) return 'Trade: at most 60 characters.';
  return '';
}
