// Invitations as the People page shows them: their state seen from the
// moment of loading, the line under it, their order, and the invite link.
import { shortDate } from '../core/dates';
import type { ActiveProject } from '../core/shell/pages';

export interface Invite {
  id: string;
  tenant_id: string;
  email: string;
  display_name: string;
  role: string;
  invited_by: string | null;
  created_at: string;
  expires_at: string;
  sent_at: string | null;
  send_count: number;
  redeemed_at: string | null;
  revoked_at: string | null;
}

export type InviteState = 'open' | 'expired' | 'used' | 'cancelled';

const STATE_ORDER: readonly InviteState[] = ['open', 'expired', 'used', 'cancelled'];
const HOUR_MS = 3_600_000;
const DAY_MS = 24 * HOUR_MS;

/** Used wins over cancelled: someone joined with it before it was cancelled. */
export function inviteState(invite: Invite, now: number): InviteState {
  if (invite.redeemed_at) return 'used';
  if (invite.revoked_at) return 'cancelled';
  if (new Date(invite.expires_at).getTime() <= now) return 'expired';
  return 'open';
}

/** The small line under the state. */
export function stateNote(invite: Invite, now: number): string {
  switch (inviteState(invite, now)) {
    case 'used':
      return `joined ${shortDate(invite.redeemed_at)}`;
    case 'cancelled':
      return `cancelled ${shortDate(invite.revoked_at)}`;
    case 'expired':
      return `expired ${shortDate(invite.expires_at)}`;
    case 'open': {
      const days = Math.ceil((new Date(invite.expires_at).getTime() - now) / DAY_MS);
      return days <= 1 ? 'expires within a day' : `expires in ${days} days`;
    }
  }
}

const byName = new Intl.Collator(undefined, { sensitivity: 'base' });

/** Open first, then expired, used and cancelled; by name within each. */
export function sortInvites(invites: Invite[], now: number): Invite[] {
  return [...invites].sort(
    (a, b) =>
      STATE_ORDER.indexOf(inviteState(a, now)) - STATE_ORDER.indexOf(inviteState(b, now)) ||
      byName.compare(a.display_name, b.display_name),
  );
}

/** Its projects' names, an inactive one by the start of its id; "—" for none. */
export function projectsText(projectIds: string[], projects: ActiveProject[]): string {
  if (projectIds.length === 0) return '—';
  return projectIds
    .map((id) => projects.find((project) => project.id === id)?.name ?? id.slice(0, 8))
    .join(', ');
}

/** The page's own origin without a trailing "/", then the invite fragment. */
export function inviteLink(origin: string, token: string): string {
  return `${origin.replace(/\/+$/, '')}/#invite=${token}`;
}

const WEB_ADDRESS = /^https?:\/\/[^\s#]+$/;

/**
 * The link to show: the one the e-mail carries, as the backend answers it.
 * Without that answer, one built from the page's own address, but only
 * when that is a web address: inside the desktop program it is the
 * program's private scheme, which nobody else can open. Null when neither.
 */
export function shownInviteLink(answered: unknown, origin: string, token: string): string | null {
  const fragment = `/#invite=${token}`;
  if (
    typeof answered === 'string' &&
    answered.endsWith(fragment) &&
    WEB_ADDRESS.test(answered.slice(0, -fragment.length))
  )
    return answered;
  const own = origin.replace(/\/+$/, '');
  return WEB_ADDRESS.test(own) ? inviteLink(own, token) : null;
}

export const NAME_MAX = 120;

export const INVITE_PROBLEMS = {
  name: 'Type the person’s name.',
  nameLong: 'The name is too long (120 characters at most).',
  role: 'You cannot invite that role.',
};

/** The first problem of the name and role, or empty. */
export function inviteProblem(name: string, role: string, invitable: readonly string[]): string {
  const trimmed = name.trim();
  if (trimmed === '') return INVITE_PROBLEMS.name;
  if (Array.from(trimmed).length > NAME_MAX) return INVITE_PROBLEMS.nameLong;
  if (!invitable.includes(role)) return INVITE_PROBLEMS.role;
  return '';
}

/**
 * What happened to the e-mail: sent, not sent by a test backend, or failed;
 * and whether there is a link to hand over instead.
 */
export function sendOutcome(result: { sent: boolean } | { error: string }, hasLink = true): string {
  const handOver = hasLink
    ? 'Give the person the link below.'
    : 'Cancel this invite and send a new one when email works again.';
  if ('error' in result)
    return `The invite is made, but the email could not be sent (${result.error}). ${handOver}`;
  return result.sent ? 'Email sent.' : `Test mode: no email was sent. ${handOver}`;
}
