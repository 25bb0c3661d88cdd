// Who has signed what: for each active foreman and worker, the state of the
// company orientation and of the safe work procedures that apply to them.
// Only a missing orientation signature locks a phone.
import type { Tone } from '@gantrex/theme/controls';
import { shortDate } from '../core/dates';
import type { Body } from './libraryRules';

export type SignState = 'to_sign' | 'new_version' | 'signed';

export interface Signature {
  member_id: string;
  template_key: string;
  version: number;
  signed_at: string;
}

/** A current orientation or SWP, as Onboarding reads it. */
export interface SignDocument {
  template_key: string;
  record_type: string;
  version: number;
  title: string;
  body: Body;
}

export interface SignStatus {
  state: SignState;
  text: string;
}

export interface OnboardingMember {
  id: string;
  role: string;
  status: string;
  worker_id: string | null;
}

export interface OnboardingRow {
  memberId: string;
  name: string;
  role: string;
  trade: string;
  /** Null when no orientation is published. */
  orientation: SignStatus | null;
  swps: Array<{ key: string; title: string; status: SignStatus }>;
  /** The orientation when not signed, plus every applying SWP not signed. */
  toSign: number;
}

export const STATE_PILL: Record<SignState, { label: string; tone: Tone }> = {
  signed: { label: 'Signed', tone: 'ok' },
  new_version: { label: 'New version', tone: 'wait' },
  to_sign: { label: 'To sign', tone: 'bad' },
};

/** The day of a signature in the company's calendar, e.g. "Nov 12"; empty when the time is not one. */
export function signedOn(time: string, timeZone: string): string {
  return shortDate(time, { timeZone });
}

/** A person's state for one current document, matched by key alone. */
export function signStatus(
  signatures: Signature[],
  document: SignDocument,
  timeZone: string,
): SignStatus {
  let best: Signature | null = null;
  for (const signature of signatures) {
    if (signature.template_key !== document.template_key) continue;
    if (!best || signature.version > best.version) best = signature;
  }
  if (!best) return { state: 'to_sign', text: 'Not signed' };
  const day = signedOn(best.signed_at, timeZone);
  if (best.version < document.version) {
    return {
      state: 'new_version',
      text: `Signed v${best.version} on ${day} — v${document.version} to sign`,
    };
  }
  return { state: 'signed', text: `Signed v${best.version} on ${day}` };
}

const tradeKey = (trade: string): string => trade.trim().toLowerCase();

/** Whether a person of this trade must sign the SWP. */
export function swpApplies(body: Body, trade: string): boolean {
  if (body.required === true) return true;
  const mine = tradeKey(trade);
  if (mine === '' || !Array.isArray(body.trades)) return false;
  return body.trades.some((entry) => typeof entry === 'string' && tradeKey(entry) === mine);
}

const byTitle = (a: SignDocument, b: SignDocument): number => a.title.localeCompare(b.title);

const ORIENTATION_ORDER: Record<SignState | 'none', number> = {
  to_sign: 0,
  new_version: 1,
  signed: 2,
  none: 3,
};

/** The rows of the Onboarding page: who still has to sign first. */
export function onboardingRows(
  members: OnboardingMember[],
  names: ReadonlyMap<string, string>,
  trades: ReadonlyMap<string, string>,
  documents: SignDocument[],
  signatures: Signature[],
  timeZone: string,
): OnboardingRow[] {
  const orientation =
    documents.filter((document) => document.record_type === 'orientation').sort(byTitle)[0] ?? null;
  const swps = documents.filter((document) => document.record_type === 'swp').sort(byTitle);
  const signedBy = new Map<string, Signature[]>();
  for (const signature of signatures) {
    const list = signedBy.get(signature.member_id) ?? [];
    list.push(signature);
    signedBy.set(signature.member_id, list);
  }

  const rows = members
    .filter(
      (member) =>
        member.status === 'active' && (member.role === 'worker' || member.role === 'foreman'),
    )
    .map((member): OnboardingRow => {
      const mine = signedBy.get(member.id) ?? [];
      const trade = (member.worker_id ? trades.get(member.worker_id) : undefined) ?? '';
      const orientationStatus = orientation ? signStatus(mine, orientation, timeZone) : null;
      const applying = swps
        .filter((swp) => swpApplies(swp.body, trade))
        .map((swp) => ({
          key: swp.template_key,
          title: swp.title,
          status: signStatus(mine, swp, timeZone),
        }));
      return {
        memberId: member.id,
        name: names.get(member.id) || 'Person',
        role: member.role,
        trade: trade.trim(),
        orientation: orientationStatus,
        swps: applying,
        toSign:
          (orientationStatus && orientationStatus.state !== 'signed' ? 1 : 0) +
          applying.filter((swp) => swp.status.state !== 'signed').length,
      };
    });

  return rows.sort(
    (a, b) =>
      ORIENTATION_ORDER[a.orientation?.state ?? 'none'] -
        ORIENTATION_ORDER[b.orientation?.state ?? 'none'] ||
      b.toSign - a.toSign ||
      a.name.localeCompare(b.name),
  );
}

/** The line over the table: how many phones the orientation keeps locked. */
export function lockedLine(rows: OnboardingRow[]): { tone: 'warning' | 'ok'; text: string } {
  const locked = rows.filter((row) => row.orientation?.state === 'to_sign').length;
  if (locked === 0)
    return { tone: 'ok', text: '✓ Every foreman and worker signed the orientation.' };
  return {
    tone: 'warning',
    text: `${locked} ${locked === 1 ? 'person has' : 'people have'} a locked phone until they sign the orientation.`,
  };
}
