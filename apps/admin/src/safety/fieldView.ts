// How the field pages show what the phones sent: names for ids, titles,
// fingerprints, photo counts, waiting times and the held forms' details.
import type { Tone } from '@gantrex/theme/controls';
import { age, timeStamp } from '../core/dates';
import { typeTitle } from './recordView';
import type {
  FieldAttachment,
  FieldData,
  FieldRecord,
  HeldForm,
  Membership,
  Profile,
  ProjectRow,
} from './fieldData';

export const DEFAULT_TITLE = 'Hazard assessment (FLHA)';

/** A photo waiting longer than this is late and drawn in red. */
export const LATE_AFTER_MS = 900_000;

export const REFRESH_EVERY_MS = 10_000;

export function personName(userId: string | null, profiles: Profile[]): string {
  if (!userId) return '—';
  const profile = profiles.find((p) => p.user_id === userId);
  return profile?.display_name ? profile.display_name : `person ${userId.slice(0, 8)}`;
}

export function projectName(projectId: string | null, projects: ProjectRow[]): string {
  if (!projectId) return '—';
  const project = projects.find((p) => p.id === projectId);
  return project?.name ? project.name : `project ${projectId.slice(0, 8)}`;
}

function field(value: unknown, name: string): unknown {
  return typeof value === 'object' && value !== null
    ? (value as Record<string, unknown>)[name]
    : undefined;
}

/** A hazard assessment's title: its task, or the assessment's name when it has none. */
export function formTitle(payload: unknown): string {
  const task = field(payload, 'task');
  return typeof task === 'string' && task.trim() !== '' ? task : DEFAULT_TITLE;
}

/** A form's title by its type; a hazard assessment (or a form of no known type) by its task. */
export function typedFormTitle(recordType: unknown, payload: unknown): string {
  return typeof recordType === 'string' && recordType !== '' && recordType !== 'flha'
    ? typeTitle(recordType, payload)
    : formTitle(payload);
}

export function shortFingerprint(hash: string | null): string {
  return hash ? `${hash.slice(0, 16)}…` : '—';
}

export function formPill(status: string): { text: string; tone: Tone } {
  return status === 'complete'
    ? { text: 'complete', tone: 'ok' }
    : { text: 'waiting for photos', tone: 'wait' };
}

/** "{complete} of {total} checked" over the form's photos; "—" when it declared none. */
export function photoCount(formId: string, attachments: FieldAttachment[]): string {
  const mine = attachments.filter((a) => a.op_id === formId);
  if (mine.length === 0) return '—';
  const checked = mine.filter((a) => a.state === 'complete').length;
  return `${checked} of ${mine.length} checked`;
}

export function photoProblem(attachment: FieldAttachment): string {
  const failures = attachment.finalize_failures ?? 0;
  if (failures <= 0) return 'not arrived yet';
  const error = attachment.last_finalize_error;
  return error ? `failed check ${failures}× (${error})` : `failed check ${failures}×`;
}

export function isLate(createdAt: string, loadedAt: Date): boolean {
  const declared = new Date(createdAt).getTime();
  return !Number.isNaN(declared) && loadedAt.getTime() - declared > LATE_AFTER_MS;
}

export interface WaitingPhoto {
  attachment: FieldAttachment;
  waiting: string;
  late: boolean;
  problem: string;
  title: string;
  worker: string;
}

/** The photos still waiting, oldest declared first, as the missing photos table shows them. */
export function waitingPhotos(data: FieldData): WaitingPhoto[] {
  return data.attachments
    .filter((a) => a.state === 'pending')
    .sort((a, b) => new Date(a.created_at).getTime() - new Date(b.created_at).getTime())
    .map((attachment) => {
      const form = data.records.find((r) => r.id === attachment.op_id);
      return {
        attachment,
        waiting: age(attachment.created_at, data.loadedAt),
        late: isLate(attachment.created_at, data.loadedAt),
        problem: photoProblem(attachment),
        title: form ? typedFormTitle(form.record_type, form.payload) : DEFAULT_TITLE,
        worker: personName(attachment.author_id, data.profiles),
      };
    });
}

/** Held forms: pending ones first, then each group newest received first. */
export function heldInOrder(held: HeldForm[]): HeldForm[] {
  const pendingFirst = (form: HeldForm) => (form.review_status === 'pending' ? 0 : 1);
  return [...held].sort(
    (a, b) =>
      pendingFirst(a) - pendingFirst(b) ||
      new Date(b.received_at).getTime() - new Date(a.received_at).getTime(),
  );
}

export function reviewTone(status: string): Tone {
  if (status === 'accepted') return 'ok';
  if (status === 'rejected') return 'bad';
  return 'wait';
}

/** Whether the author of a held form has access again, or since when they have not. */
export function authorAccess(authorId: string | null, memberships: Membership[]): string {
  const membership = memberships.find((m) => m.user_id === authorId);
  if (membership?.status === 'active') return '(access given back)';
  return `(${membership?.status || 'unknown'} since ${timeStamp(membership?.inactive_since)})`;
}

export function heldHazards(envelope: unknown): string {
  const hazards = field(field(envelope, 'payload'), 'hazards');
  const texts = Array.isArray(hazards)
    ? hazards.filter((h): h is string => typeof h === 'string' && h !== '')
    : [];
  return texts.length > 0 ? texts.join(', ') : '—';
}

export function heldTitle(envelope: unknown): string {
  return typedFormTitle(field(envelope, 'record_type'), field(envelope, 'payload'));
}

export function heldPhotos(envelope: unknown): string {
  const attachments = field(envelope, 'attachments');
  const count = Array.isArray(attachments) ? attachments.length : 0;
  return count > 0 ? `${count} declared (still on the worker’s phone)` : 'none';
}

export function decisionLabel(formId: string, decision: 'accepted' | 'rejected'): string {
  return `Form ${formId.slice(0, 8)}… ${decision}`;
}

/** Every person of the company: active ones first, then by name. */
export function teamInOrder(
  data: FieldData,
): Array<{ membership: Membership; name: string; active: boolean }> {
  return data.memberships
    .map((membership) => ({
      membership,
      name: personName(membership.user_id, data.profiles),
      active: membership.status === 'active',
    }))
    .sort((a, b) => Number(b.active) - Number(a.active) || a.name.localeCompare(b.name));
}

export function fixesLine(record: FieldRecord): string | null {
  return record.supersedes_op_id ? `fixes form ${record.supersedes_op_id.slice(0, 8)}…` : null;
}
