// The crew changes that are asked about first: giving or taking the Owner
// role, and removing someone's access. Each is a question, its sentence and
// the button that does it.
import { roleLabel } from '../core/companies';

export type CrewQuestion =
  | { kind: 'role'; memberId: string; name: string; from: string; to: string }
  | { kind: 'remove'; memberId: string; name: string };

/** Whether a change of role is asked about first: one that gives or takes the Owner role. */
export function roleChangeAsks(from: string, to: string): boolean {
  return from !== to && (from === 'owner' || to === 'owner');
}

export function questionText(question: CrewQuestion): {
  title: string;
  text: string;
  confirm: string;
} {
  if (question.kind === 'remove') {
    return {
      title: `Remove ${question.name}'s access?`,
      text: `${question.name} loses this company on the phone at its next sync and is taken off every project; forms waiting on the phone go to office review. You can give access back later.`,
      confirm: 'Remove access',
    };
  }
  if (question.to === 'owner') {
    return {
      title: `Make ${question.name} an owner?`,
      text: `An owner sees pay rates, labour cost and profit, and can change everyone's role and access, other owners' too.`,
      confirm: 'Make owner',
    };
  }
  return {
    title: `Take the Owner role from ${question.name}?`,
    text: `${question.name} becomes ${roleLabel(question.to)}: no more pay rates, labour cost or profit, and no say over owners.`,
    confirm: `Make ${roleLabel(question.to)}`,
  };
}
