// How a safety record reads: its summary in the list, and its title, lines,
// signatures and checklist on the record page, for every type of form.
import { timeStamp } from '../core/dates';
import { nameFromParts } from '../core/safeName';
import type { LibraryVersion, Person, SafetyRecord } from './safetyRecord';
import { isObject, memberName, text, wholeNumber } from './safetyRecord';
import type { Signature } from './signature';
import { readSignature } from './signature';

export type LineTone = 'ok' | 'bad';

export interface RecordLine {
  label: string;
  value: string;
  tone?: LineTone;
}

export interface SignatureSlot {
  label: string;
  signature: Signature;
}

export interface ChecklistItem {
  label: string;
  result: 'pass' | 'fail' | 'unanswered';
  note: string;
}

export interface RecordView {
  title: string;
  lines: RecordLine[];
  signatures: SignatureSlot[];
  checklist: ChecklistItem[];
}

/** A time in the time-stamp form ("Dec 19, 9:05 a.m."); "—" when missing or invalid. */
export function mediumTime(time: string | null | undefined): string {
  return timeStamp(time);
}

/** A payload text as shown: trimmed, "—" when empty or not a text. */
export function shown(value: unknown): string {
  const trimmed = typeof value === 'string' ? value.trim() : '';
  return trimmed === '' ? '—' : trimmed;
}

function trimmedText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

function textList(value: unknown): string {
  const texts = Array.isArray(value)
    ? value.flatMap((item) => (typeof item === 'string' && item.trim() !== '' ? [item.trim()] : []))
    : [];
  return texts.length > 0 ? texts.join(', ') : '—';
}

function attendeesOf(payload: Record<string, unknown>): Record<string, unknown>[] {
  const attendees = payload.attendees;
  return Array.isArray(attendees) ? attendees.filter(isObject) : [];
}

function isNearMiss(payload: Record<string, unknown>): boolean {
  return payload.kind === 'near_miss';
}

/** The version to name: the loaded document's, else the record's, else "?". */
export function versionOf(record: SafetyRecord, doc: LibraryVersion | null): string {
  const version = doc?.version ?? record.template_version;
  return version === null ? '?' : String(version);
}

/** The list's one line about a record. */
export function summaryLine(record: SafetyRecord, docTitle: string | null): string {
  const p = record.payload;
  switch (record.record_type) {
    case 'flha':
      return trimmedText(p.task) || 'FLHA';
    case 'toolbox':
      return `${docTitle?.trim() || 'Talk'} · ${attendeesOf(p).length} signed`;
    case 'incident':
      return `${isNearMiss(p) ? 'Near miss' : 'Incident'}${p.injury === true ? ' · injury' : ''} · ${shown(p.where_on_site)}`;
    case 'inspection':
      return `${trimmedText(p.equipment_type)} ${trimmedText(p.equipment_id)} · ${p.overall_pass === true ? 'PASS' : 'FAIL'}`.trim();
    case 'doc_ack':
      return docTitle?.trim() || trimmedText(p.template_key);
    default:
      return '';
  }
}

/**
 * A form's title from its type and payload alone, as the forms pages name
 * what arrived; the FLHA is named by the record page, which has its task in
 * a line of its own.
 */
export function typeTitle(type: string, payload: unknown): string {
  const p = isObject(payload) ? payload : {};
  switch (type) {
    case 'flha':
      return 'FLHA';
    case 'toolbox':
      return 'Toolbox talk';
    case 'incident':
      return isNearMiss(p) ? 'Near miss' : 'Incident';
    case 'inspection':
      return `Inspection: ${trimmedText(p.equipment_type) || 'equipment'}`;
    case 'doc_ack':
      return `Sign-off: ${trimmedText(p.template_key) || 'document'}`;
    case 'punch':
      return 'Clock in / out';
    default:
      return 'Safety record';
  }
}

/** The record page's heading, which is also the printed report's title. */
export function recordTitle(record: SafetyRecord, doc: LibraryVersion | null): string {
  const docTitle = doc?.title?.trim() || '';
  switch (record.record_type) {
    case 'toolbox':
      return record.template_id
        ? `Toolbox talk: ${docTitle || 'Document'} (version ${versionOf(record, doc)})`
        : 'Toolbox talk';
    case 'doc_ack':
      return docTitle ? `Sign-off: ${docTitle}` : typeTitle('doc_ack', record.payload);
    default:
      return typeTitle(record.record_type, record.payload);
  }
}

function readingTime(seconds: unknown): string {
  const total = wholeNumber(seconds);
  if (total === null || total < 0) return '—';
  const whole = Math.round(total);
  return `${Math.floor(whole / 60)} min ${whole % 60} s`;
}

function checklistOf(items: unknown): ChecklistItem[] {
  if (!Array.isArray(items)) return [];
  return items.filter(isObject).map((item) => ({
    label: shown(item.label),
    result: item.pass === true ? 'pass' : item.pass === false ? 'fail' : 'unanswered',
    note: shown(item.note),
  }));
}

/** Title, lines, signatures and checklist of the record page, by type. */
export function recordView(
  record: SafetyRecord,
  doc: LibraryVersion | null,
  people: Person[],
): RecordView {
  const p = record.payload;
  const lines: RecordLine[] = [];
  const signers: Array<{ label: string; value: unknown }> = [];
  let checklist: ChecklistItem[] = [];
  const docName = doc?.title?.trim() || '';

  switch (record.record_type) {
    case 'flha':
      lines.push(
        { label: 'Task', value: shown(p.task) },
        { label: 'Hazards', value: textList(p.hazards) },
      );
      if ((record.schema_version ?? 1) >= 2) lines.push({ label: 'PPE', value: textList(p.ppe) });
      lines.push({ label: 'Controls', value: shown(p.controls) });
      signers.push({ label: 'Signed by', value: p.signature });
      break;
    case 'toolbox': {
      const attendees = attendeesOf(p);
      lines.push(
        { label: 'Notes', value: shown(p.notes) },
        {
          label: 'Attendees',
          value: `${attendees.length} (signed on the foreman's phone = witnessed)`,
        },
      );
      for (const attendee of attendees) {
        signers.push({
          label: memberName(text(attendee.member_id), people),
          value: attendee.signature,
        });
      }
      break;
    }
    case 'incident':
      lines.push(
        isNearMiss(p)
          ? { label: 'Kind', value: 'Near miss' }
          : { label: 'Kind', value: 'Incident', tone: 'bad' },
        { label: 'Happened', value: mediumTime(text(p.happened_at)) },
        { label: 'Where on site', value: shown(p.where_on_site) },
        { label: 'What happened', value: shown(p.what_happened) },
        p.injury === true
          ? { label: 'Injury', value: `Yes — ${shown(p.injury_details)}`, tone: 'bad' }
          : { label: 'Injury', value: 'No' },
        { label: 'People involved', value: shown(p.people_involved) },
        { label: 'Witnesses', value: shown(p.witnesses) },
        { label: 'Immediate action', value: shown(p.immediate_action) },
      );
      signers.push({ label: 'Reported by', value: p.signature });
      break;
    case 'inspection':
      lines.push(
        {
          label: 'Checklist',
          value: record.template_id
            ? `${docName || 'Document'} (version ${versionOf(record, doc)})`
            : '—',
        },
        { label: 'Equipment', value: `${shown(p.equipment_type)} · ID ${shown(p.equipment_id)}` },
        p.overall_pass === true
          ? { label: 'Result', value: 'PASS', tone: 'ok' }
          : { label: 'Result', value: 'FAIL — take it out of service', tone: 'bad' },
        { label: 'Notes', value: shown(p.notes) },
      );
      checklist = checklistOf(p.items);
      signers.push({ label: 'Inspected by', value: p.signature });
      break;
    case 'doc_ack':
      lines.push(
        {
          label: 'Document',
          value: `${docName || trimmedText(p.template_key) || 'Document'} (version ${versionOf(record, doc)})`,
        },
        { label: 'Reading time', value: readingTime(p.read_seconds) },
      );
      signers.push({ label: 'Signed by', value: p.signature });
      break;
    case 'punch':
      lines.push(
        { label: 'Clock', value: p.kind === 'out' ? 'Out' : 'In' },
        { label: 'Person', value: memberName(text(p.subject_member_id), people) },
        { label: 'Time on the phone', value: mediumTime(text(p.punched_at)) },
        { label: 'By foreman', value: p.by_foreman === true ? 'Yes' : 'No' },
      );
      break;
  }

  if (record.template_current === false) {
    lines.push({ label: 'Template', value: 'Made on an older version (accepted)' });
  }

  const signatures: SignatureSlot[] = [];
  for (const signer of signers) {
    const signature = readSignature(signer.value);
    if (signature) signatures.push({ label: signer.label, signature });
    else lines.push({ label: signer.label, value: 'Missing', tone: 'bad' });
  }

  return { title: recordTitle(record, doc), lines, signatures, checklist };
}

/** "Form ID … · fingerprint …", the last line of the printed record. */
export function footerLine(record: SafetyRecord): string {
  return `Form ID ${record.id} · fingerprint ${(record.submission_hash ?? '').slice(0, 16)}…`;
}

/** The PDF's name: title, project and the day the phone made it. */
export function recordPdfName(title: string, project: string, record: SafetyRecord): string {
  return nameFromParts([title, project, (record.created_at_device ?? '').slice(0, 10)]);
}

/** The device time, marked when the backend could not confirm it. */
export function deviceTime(record: SafetyRecord): string {
  const time = mediumTime(record.created_at_device);
  return record.device_time_verified ? time : `${time} (phone time, not checked)`;
}
