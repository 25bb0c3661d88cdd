// The one load behind the forms received, quarantine review, missing photos
// and team pages. The first load reads the newest forms and held forms, every
// photo still waiting and the photos of those forms; each refresh after it
// reads only the forms, photos and held forms that changed since, and the
// small lists of people and projects again.
import type { BackendClient } from '../core/api';

export interface FieldRecord {
  id: string;
  record_type: string;
  project_id: string | null;
  author_id: string | null;
  status: string;
  schema_version: number | null;
  payload: unknown;
  submission_hash: string | null;
  created_at_device: string | null;
  device_time_verified: boolean;
  supersedes_op_id: string | null;
  received_at: string;
  updated_at: string | null;
}

export interface FieldAttachment {
  id: string;
  op_id: string;
  author_id: string | null;
  state: string;
  size_bytes: number | null;
  created_at: string;
  finalized_at: string | null;
  finalize_failures: number | null;
  last_finalize_error: string | null;
  updated_at: string | null;
}

export interface HeldForm {
  id: string;
  author_id: string | null;
  project_id: string | null;
  envelope: unknown;
  /** Why the backend held the form. */
  reason: string | null;
  created_at_device: string | null;
  received_at: string;
  submission_hash: string | null;
  review_status: string;
  reviewed_by: string | null;
  reviewed_at: string | null;
  updated_at: string | null;
}

export interface Membership {
  id: string;
  user_id: string;
  role: string;
  status: string;
  inactive_since: string | null;
}

export interface Profile {
  user_id: string;
  member_id: string | null;
  display_name: string | null;
}

export interface ProjectRow {
  id: string;
  name: string;
}

export interface Assignment {
  member_id: string;
  project_id: string;
}

export interface FieldData {
  records: FieldRecord[];
  attachments: FieldAttachment[];
  held: HeldForm[];
  memberships: Membership[];
  profiles: Profile[];
  projects: ProjectRow[];
  assignments: Assignment[];
  /** The company's field_safety module row: true, false, or null when there is none. */
  fieldSafetyOn: boolean | null;
  /** When the load finished: the "Updated" time and the clock for waiting times. */
  loadedAt: Date;
  /**
   * The latest change time among the forms, photos and held forms read so
   * far, in the backend's clock; the next refresh reads from there. Null
   * until a row with a change time was read.
   */
  changedUpTo: string | null;
}

type Row = Record<string, unknown>;

// Rows come from outside: keep only objects with the fields each list needs.
function rows(answer: unknown, required: string[]): Row[] {
  if (!Array.isArray(answer)) throw new Error('The backend answered something that is not a list.');
  return answer.filter(
    (row): row is Row =>
      typeof row === 'object' &&
      row !== null &&
      required.every((field) => typeof (row as Row)[field] === 'string'),
  );
}

const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
const num = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;

const mine = (company: string) => `tenant_id=eq.${encodeURIComponent(company)}`;

const RECORD_COLUMNS =
  'id,tenant_id,project_id,author_id,record_type,status,schema_version,payload,submission_hash,created_at_device,device_time_verified,supersedes_op_id,received_at,updated_at';
const ATTACHMENT_COLUMNS =
  'id,tenant_id,op_id,author_id,state,size_bytes,created_at,finalized_at,finalize_failures,last_finalize_error,updated_at';

/** How many forms and held forms the pages keep: the newest received. */
export const KEEP = 300;
/** Rows per read of photos; a full answer means there may be more. */
export const PHOTO_BATCH = 1000;
/** Form ids per read of their photos, so an address stays short. */
const IDS_PER_READ = 100;
/**
 * A refresh reads from this long before the last change it saw: a change
 * stamped just before that, in a transaction that ended just after the
 * read, is still picked up. Rows read twice are the same rows.
 */
export const CHANGE_OVERLAP_MS = 60_000;

function readRecords(answer: unknown): FieldRecord[] {
  return rows(answer, ['id', 'received_at']).map((row) => ({
    id: row.id as string,
    record_type: text(row.record_type) ?? '',
    project_id: text(row.project_id),
    author_id: text(row.author_id),
    status: text(row.status) ?? '',
    schema_version: num(row.schema_version),
    payload: row.payload,
    submission_hash: text(row.submission_hash),
    created_at_device: text(row.created_at_device),
    device_time_verified: row.device_time_verified === true,
    supersedes_op_id: text(row.supersedes_op_id),
    received_at: row.received_at as string,
    updated_at: text(row.updated_at),
  }));
}

function readAttachments(answer: unknown): FieldAttachment[] {
  return rows(answer, ['id', 'op_id', 'created_at']).map((row) => ({
    id: row.id as string,
    op_id: row.op_id as string,
    author_id: text(row.author_id),
    state: text(row.state) ?? '',
    size_bytes: num(row.size_bytes),
    created_at: row.created_at as string,
    finalized_at: text(row.finalized_at),
    finalize_failures: num(row.finalize_failures),
    last_finalize_error: text(row.last_finalize_error),
    updated_at: text(row.updated_at),
  }));
}

function readHeld(answer: unknown): HeldForm[] {
  return rows(answer, ['id', 'received_at']).map((row) => ({
    id: row.id as string,
    author_id: text(row.author_id),
    project_id: text(row.project_id),
    envelope: row.envelope,
    reason: text(row.reason),
    created_at_device: text(row.created_at_device),
    received_at: row.received_at as string,
    submission_hash: text(row.submission_hash),
    review_status: text(row.review_status) ?? 'pending',
    reviewed_by: text(row.reviewed_by),
    reviewed_at: text(row.reviewed_at),
    updated_at: text(row.updated_at),
  }));
}

type Lists = Pick<
  FieldData,
  'memberships' | 'profiles' | 'projects' | 'assignments' | 'fieldSafetyOn'
>;

/** The small lists, read again on every load: people, projects, crews and the module switch. */
async function loadLists(client: BackendClient, company: string): Promise<Lists> {
  const [memberships, profiles, projects, assignments, modules] = await Promise.all([
    client.select<unknown>(
      'memberships',
      `select=id,tenant_id,user_id,role,status,inactive_since&${mine(company)}`,
    ),
    client.select<unknown>(
      'profiles',
      `select=tenant_id,user_id,member_id,display_name&${mine(company)}`,
    ),
    client.select<unknown>('projects', `select=id,tenant_id,name&${mine(company)}&order=name`),
    client.select<unknown>(
      'project_assignments',
      `select=tenant_id,member_id,project_id&${mine(company)}`,
    ),
    client.select<unknown>('tenant_modules', `select=module,enabled&${mine(company)}`),
  ]);
  const moduleRow = rows(modules, ['module']).find((row) => row.module === 'field_safety');
  return {
    memberships: rows(memberships, ['id', 'user_id']).map((row) => ({
      id: row.id as string,
      user_id: row.user_id as string,
      role: text(row.role) ?? '',
      status: text(row.status) ?? '',
      inactive_since: text(row.inactive_since),
    })),
    profiles: rows(profiles, ['user_id']).map((row) => ({
      user_id: row.user_id as string,
      member_id: text(row.member_id),
      display_name: text(row.display_name),
    })),
    projects: rows(projects, ['id']).map((row) => ({
      id: row.id as string,
      name: text(row.name) ?? '',
    })),
    assignments: rows(assignments, ['member_id', 'project_id']).map((row) => ({
      member_id: row.member_id as string,
      project_id: row.project_id as string,
    })),
    fieldSafetyOn: moduleRow ? moduleRow.enabled === true : null,
  };
}

/** Every photo a query finds, read in batches by photo id so no batch limit cuts the list short. */
async function allPhotos(client: BackendClient, company: string, filter: string) {
  const found: FieldAttachment[] = [];
  let after = '';
  for (;;) {
    const batch = readAttachments(
      await client.select<unknown>(
        'field_attachments',
        `select=${ATTACHMENT_COLUMNS}&${mine(company)}&${filter}${after ? `&id=gt.${after}` : ''}&order=id.asc&limit=${PHOTO_BATCH}`,
      ),
    );
    found.push(...batch);
    const last = batch[batch.length - 1];
    if (batch.length < PHOTO_BATCH || !last) return found;
    after = last.id;
  }
}

function idsIn(ids: string[]): string {
  return `in.(${ids.join(',')})`;
}

/** The photos of these forms, a hundred forms per read. */
async function photosOf(client: BackendClient, company: string, formIds: string[]) {
  const reads: Array<Promise<FieldAttachment[]>> = [];
  for (let i = 0; i < formIds.length; i += IDS_PER_READ) {
    reads.push(allPhotos(client, company, `op_id=${idsIn(formIds.slice(i, i + IDS_PER_READ))}`));
  }
  return (await Promise.all(reads)).flat();
}

const byReceivedDesc = (a: { received_at: string }, b: { received_at: string }) =>
  Date.parse(b.received_at) - Date.parse(a.received_at);

/** The latest of the change times, as the backend wrote it. */
export function latestChange(
  current: string | null,
  rowsRead: Array<{ updated_at: string | null }>,
) {
  let latest = current;
  let latestMs = current === null ? -Infinity : Date.parse(current);
  for (const row of rowsRead) {
    const ms = row.updated_at === null ? NaN : Date.parse(row.updated_at);
    if (!Number.isNaN(ms) && ms > latestMs) {
      latest = row.updated_at;
      latestMs = ms;
    }
  }
  return latest;
}

function merged<Row extends { id: string }>(kept: Row[], changed: Row[]): Row[] {
  const all = new Map(kept.map((row) => [row.id, row]));
  for (const row of changed) all.set(row.id, row);
  return [...all.values()];
}

async function fullLoad(client: BackendClient, company: string): Promise<FieldData> {
  const [recordAnswer, heldAnswer, pending, lists] = await Promise.all([
    client.select<unknown>(
      'field_records',
      `select=${RECORD_COLUMNS}&${mine(company)}&order=received_at.desc&limit=${KEEP}`,
    ),
    client.select<unknown>(
      'field_quarantine',
      `select=*&${mine(company)}&order=received_at.desc&limit=${KEEP}`,
    ),
    allPhotos(client, company, 'state=eq.pending'),
    loadLists(client, company),
  ]);
  const records = readRecords(recordAnswer);
  const held = readHeld(heldAnswer);
  const attachments = merged(
    pending,
    await photosOf(
      client,
      company,
      records.map((r) => r.id),
    ),
  );
  return {
    records,
    attachments,
    held,
    ...lists,
    loadedAt: new Date(),
    changedUpTo: latestChange(latestChange(latestChange(null, records), attachments), held),
  };
}

/**
 * A load: the whole set the first time (or when no change time is known),
 * else what changed since the previous load, merged into it.
 */
export async function loadFieldData(
  client: BackendClient,
  company: string,
  previous: FieldData | null = null,
): Promise<FieldData> {
  if (!previous || previous.changedUpTo === null) return fullLoad(client, company);
  const since = encodeURIComponent(
    new Date(Date.parse(previous.changedUpTo) - CHANGE_OVERLAP_MS).toISOString(),
  );
  const changed = `${mine(company)}&updated_at=gte.${since}&order=updated_at.asc,id.asc&limit=${KEEP}`;
  const [recordAnswer, heldAnswer, photos, lists] = await Promise.all([
    client.select<unknown>('field_records', `select=${RECORD_COLUMNS}&${changed}`),
    client.select<unknown>('field_quarantine', `select=*&${changed}`),
    allPhotos(client, company, `updated_at=gte.${since}`),
    loadLists(client, company),
  ]);
  const changedRecords = readRecords(recordAnswer);
  const changedHeld = readHeld(heldAnswer);
  // More changes than a refresh reads at once: start again from the top.
  if (changedRecords.length >= KEEP || changedHeld.length >= KEEP) return fullLoad(client, company);

  const records = merged(previous.records, changedRecords).sort(byReceivedDesc).slice(0, KEEP);
  const held = merged(previous.held, changedHeld).sort(byReceivedDesc).slice(0, KEEP);
  const shown = new Set(records.map((r) => r.id));
  const attachments = merged(previous.attachments, photos).filter(
    (a) => a.state === 'pending' || shown.has(a.op_id),
  );
  return {
    records,
    attachments,
    held,
    ...lists,
    loadedAt: new Date(),
    changedUpTo: latestChange(
      latestChange(latestChange(previous.changedUpTo, changedRecords), photos),
      changedHeld,
    ),
  };
}
