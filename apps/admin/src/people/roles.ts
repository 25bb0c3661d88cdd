// Who may invite, change, edit and remove whom, by role rank. The database
// holds the same rules and refuses anything else; the page only offers what
// the person may do.
import type { Role } from '../core/companies';

export const ROLES: readonly Role[] = ['worker', 'foreman', 'office', 'owner'];

const RANKS: Record<string, number> = { worker: 1, foreman: 2, office: 3, owner: 4 };

export function roleRank(role: string): number {
  return RANKS[role] ?? 0;
}

/** The roles a person may invite: the owner every role, the office those ranked below it. */
export function invitableRoles(myRole: string): Role[] {
  if (myRole === 'owner') return [...ROLES];
  if (myRole === 'office') return ['worker', 'foreman'];
  return [];
}

/** The roles a person may give someone else; nothing on their own row. */
export function rolesOffered(myRole: string, targetRole: string, isSelf: boolean): Role[] {
  if (isSelf) return [];
  if (myRole === 'owner') return ['worker', 'foreman', 'office', 'owner'];
  if (myRole === 'office' && targetRole !== 'owner') return ['worker', 'foreman'];
  return [];
}

/** Name, phone and trade: the owner for everyone, the office for itself, foremen and crew. */
export function mayEditProfile(myRole: string, targetRole: string, isSelf: boolean): boolean {
  if (myRole === 'owner') return true;
  if (myRole === 'office') return isSelf || targetRole === 'foreman' || targetRole === 'worker';
  return false;
}

/** Removing and giving back access go with offering a role on the row. */
export function mayChangeAccess(myRole: string, targetRole: string, isSelf: boolean): boolean {
  return rolesOffered(myRole, targetRole, isSelf).length > 0;
}
