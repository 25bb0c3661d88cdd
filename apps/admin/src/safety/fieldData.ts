// The one load behind the forms received, quarantine review, missing photos
// and team pages: eight reads of the company's rows, in parallel.
import type { BackendClient } from '../core/api';

export interface FieldRecord {
  id: string;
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
}

export interface HeldForm {
  id: string;
  author_id: string | null;
  project_id: string | null;
  envelope: unknown;
  created_at_device: string | null;
  received_at: string;
  submission_hash: string | null;
  review_status: string;
  reviewed_by: string | null;
  reviewed_at: string | null;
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

export function fieldReads(company: string): Array<[string, string]> {
  const mine = `tenant_id=eq.${encodeURIComponent(company)}`;
  return [
    [
      'field_records',
      `select=id,tenant_id,project_id,author_id,status,schema_version,payload,submission_hash,created_at_device,device_time_verified,supersedes_op_id,received_at&${mine}&order=received_at.desc&limit=300`,
    ],
    [
      'field_attachments',
      `select=id,tenant_id,op_id,author_id,state,size_bytes,created_at,finalized_at,finalize_failures,last_finalize_error&${mine}&limit=1000`,
    ],
    ['field_quarantine', `select=*&${mine}&order=received_at.desc&limit=300`],
    ['memberships', `select=id,tenant_id,user_id,role,status,inactive_since&${mine}`],
    ['profiles', `select=tenant_id,user_id,member_id,display_name&${mine}`],
    ['projects', `select=id,tenant_id,name&${mine}&order=name`],
    ['project_assignments', `select=tenant_id,member_id,project_id&${mine}`],
    ['tenant_modules', `select=module,enabled&${mine}`],
  ];
}

export async function loadFieldData(client: BackendClient, company: string): Promise<FieldData> {
  const answers = await Promise.all(
    fieldReads(company).map(([table, q]) => client.select<unknown>(table, q)),
  );
  const [records, attachments, held, memberships, profiles, projects, assignments, modules] =
    answers;
  const moduleRow = rows(modules, ['module']).find((row) => row.module === 'field_safety');
  return {
    records: rows(records, ['id', 'received_at']).map((row) => ({
      id: row.id as string,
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
    })),
    attachments: rows(attachments, ['id', 'op_id', 'created_at']).map((row) => ({
      id: row.id as string,
      op_id: row.op_id as string,
      author_id: text(row.author_id),
      state: text(row.state) ?? '',
      size_bytes: num(row.size_bytes),
      created_at: row.created_at as string,
      finalized_at: text(row.finalized_at),
      finalize_failures: num(row.finalize_failures),
      last_finalize_error: text(row.last_finalize_error),
    })),
    held: rows(held, ['id', 'received_at']).map((row) => ({
      id: row.id as string,
      author_id: text(row.author_id),
      project_id: text(row.project_id),
      envelope: row.envelope,
      created_at_device: text(row.created_at_device),
      received_at: row.received_at as string,
      submission_hash: text(row.submission_hash),
      review_status: text(row.review_status) ?? 'pending',
      reviewed_by: text(row.reviewed_by),
      reviewed_at: text(row.reviewed_at),
    })),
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
    loadedAt: new Date(),
  };
}
