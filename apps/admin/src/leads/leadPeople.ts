// The people a lead names: the company's customers to choose from, the
// office people who may follow a lead up, everyone's display name, and the
// signed-in person's own membership.
import type { SelectOption } from '@gantrex/theme/controls';
import type { BackendClient } from '../core/api';

export interface LeadPeople {
  customers: { id: string; name: string }[];
  /** Active owners and office staff, by name. */
  owners: SelectOption[];
  /** Display names by membership id. */
  names: Map<string, string>;
  myMemberId: string | null;
}

export const NO_NAME = '(no name)';

export function peopleQueries(companyId: string): {
  customers: string;
  memberships: string;
  profiles: string;
} {
  const company = encodeURIComponent(companyId);
  return {
    customers: `select=id,name&tenant_id=eq.${company}&order=name.asc,id.asc&limit=1000`,
    memberships: `select=id,role,status,user_id&tenant_id=eq.${company}&status=eq.active&role=in.(owner,office)&limit=200`,
    profiles: `select=member_id,display_name&tenant_id=eq.${company}&limit=1000`,
  };
}

export async function loadPeople(
  client: BackendClient,
  companyId: string,
  myUserId: string,
): Promise<LeadPeople> {
  const queries = peopleQueries(companyId);
  const [customers, memberships, profiles] = await Promise.all([
    client.select<Record<string, unknown>>('customers', queries.customers),
    client.select<Record<string, unknown>>('memberships', queries.memberships),
    client.select<Record<string, unknown>>('profiles', queries.profiles),
  ]);
  return peopleOf(customers, memberships, profiles, myUserId);
}

/** Display names by membership id, for lists that only name people. */
export async function loadNames(
  client: BackendClient,
  companyId: string,
): Promise<Map<string, string>> {
  const profiles = await client.select<Record<string, unknown>>(
    'profiles',
    peopleQueries(companyId).profiles,
  );
  return peopleOf([], [], profiles, '').names;
}

export function peopleOf(
  customers: Record<string, unknown>[],
  memberships: Record<string, unknown>[],
  profiles: Record<string, unknown>[],
  myUserId: string,
): LeadPeople {
  const names = new Map<string, string>();
  for (const profile of profiles) {
    if (typeof profile.member_id === 'string' && typeof profile.display_name === 'string') {
      names.set(profile.member_id, profile.display_name);
    }
  }
  const offices = memberships.filter(
    (member) =>
      typeof member.id === 'string' &&
      member.status === 'active' &&
      (member.role === 'owner' || member.role === 'office'),
  );
  const owners = offices
    .map((member) => ({
      value: member.id as string,
      label: names.get(member.id as string) || NO_NAME,
    }))
    .sort((a, b) => a.label.localeCompare(b.label) || a.value.localeCompare(b.value));
  const mine = myUserId ? offices.find((member) => member.user_id === myUserId) : undefined;
  return {
    customers: customers.flatMap((customer) =>
      typeof customer.id === 'string' && typeof customer.name === 'string'
        ? [{ id: customer.id, name: customer.name }]
        : [],
    ),
    owners,
    names,
    myMemberId: mine ? (mine.id as string) : null,
  };
}
