import type { BackendClient, Session } from './api';
import { knownTimeZone } from './companyCalendar';

export type Role = 'owner' | 'office' | 'foreman' | 'worker';

/** A company the person may work in, with their role there. */
export interface UsableCompany {
  id: string;
  name: string;
  status: string;
  role: Role;
  /** The company's time zone, whose calendar its days follow (absent: BC's). */
  timeZone?: string;
}

const OFFICE_ROLES: ReadonlySet<string> = new Set(['owner', 'office', 'foreman']);

const ROLE_LABELS: Record<string, string> = {
  owner: 'Owner',
  office: 'Office',
  foreman: 'Foreman',
  worker: 'Crew (worker)',
};

export function roleLabel(role: string): string {
  return ROLE_LABELS[role] ?? role;
}

interface TenantRow {
  id: string;
  name: string;
  status: string;
  timeZone: string;
}

interface MembershipRow {
  tenant_id: string;
  role: string;
  status: string;
}

function isRecord(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null;
}

function tenantRow(row: unknown): TenantRow | null {
  if (!isRecord(row) || typeof row.id !== 'string' || typeof row.name !== 'string') return null;
  return {
    id: row.id,
    name: row.name,
    status: typeof row.status === 'string' ? row.status : '',
    timeZone: knownTimeZone(row.time_zone),
  };
}

function membershipRow(row: unknown): MembershipRow | null {
  if (!isRecord(row) || typeof row.tenant_id !== 'string' || typeof row.role !== 'string') {
    return null;
  }
  return { tenant_id: row.tenant_id, role: row.role, status: String(row.status ?? '') };
}

/** The companies where the person is an active owner, office or foreman member, by name. */
export function usableCompanies(tenants: unknown[], memberships: unknown[]): UsableCompany[] {
  const roles = new Map<string, Role>();
  for (const row of memberships) {
    const membership = membershipRow(row);
    if (membership?.status === 'active' && OFFICE_ROLES.has(membership.role)) {
      roles.set(membership.tenant_id, membership.role as Role);
    }
  }
  const usable: UsableCompany[] = [];
  for (const row of tenants) {
    const tenant = tenantRow(row);
    const role = tenant && roles.get(tenant.id);
    if (tenant && role) usable.push({ ...tenant, role });
  }
  return usable.sort((a, b) => a.name.localeCompare(b.name));
}

export async function loadCompanies(
  client: BackendClient,
  session: Session,
): Promise<UsableCompany[]> {
  const [tenants, memberships] = await Promise.all([
    client.select<unknown>('tenants', 'select=id,name,status,time_zone&order=name'),
    client.select<unknown>(
      'memberships',
      `select=id,tenant_id,user_id,role,status,inactive_since&user_id=eq.${encodeURIComponent(session.userId)}`,
    ),
  ]);
  return usableCompanies(tenants, memberships);
}
