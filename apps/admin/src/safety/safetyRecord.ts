// A safety record as the records pages read it: the field record with its
// payload, the library version it points at and its review, each checked
// field by field as it comes from the backend.

export type RecordType = 'flha' | 'toolbox' | 'incident' | 'inspection' | 'doc_ack' | 'punch';

export const RECORD_LABELS: Record<RecordType, string> = {
  flha: 'FLHA',
  toolbox: 'Toolbox talk',
  incident: 'Incident / near miss',
  inspection: 'Equipment inspection',
  doc_ack: 'Sign-off',
  punch: 'Clock in / out',
};

/** The types the records list shows, in the order of its chips; clock-ins belong to the hours pages. */
export const LISTED_TYPES = ['flha', 'toolbox', 'incident', 'inspection', 'doc_ack'] as const;
export type ListedType = (typeof LISTED_TYPES)[number];

const REVIEWABLE: ReadonlySet<string> = new Set(['flha', 'toolbox', 'incident', 'inspection']);

export function isReviewable(type: string): boolean {
  return REVIEWABLE.has(type);
}

export function isRecordType(type: unknown): type is RecordType {
  return typeof type === 'string' && type in RECORD_LABELS;
}

export function recordLabel(type: string): string {
  return isRecordType(type) ? RECORD_LABELS[type] : 'Form';
}

export interface Review {
  note: string | null;
  reviewed_by: string | null;
  reviewer_member_id: string | null;
  reviewed_at: string | null;
}

export interface SafetyRecord {
  id: string;
  project_id: string | null;
  author_id: string | null;
  author_member_id: string | null;
  record_type: string;
  schema_version: number | null;
  template_id: string | null;
  template_version: number | null;
  template_current: boolean | null;
  payload: Record<string, unknown>;
  status: string;
  created_at_device: string | null;
  device_time_verified: boolean;
  time_zone: string | null;
  received_at: string;
  submission_hash: string | null;
  review: Review | null;
}

/** A library version a record was made on or signs. */
export interface LibraryVersion {
  id: string;
  title: string | null;
  version: number | null;
  body: Record<string, unknown>;
  is_current: boolean | null;
  created_at: string | null;
}

export const RECORD_COLUMNS =
  'id,tenant_id,project_id,author_id,author_member_id,record_type,schema_version,template_id,template_version,template_current,payload,status,created_at_device,device_time_verified,time_zone,received_at,submission_hash,field_reviews(op_id,note,reviewed_by,reviewer_member_id,reviewed_at)';

type Row = Record<string, unknown>;

export const isObject = (value: unknown): value is Row =>
  typeof value === 'object' && value !== null && !Array.isArray(value);
export const text = (value: unknown): string | null => (typeof value === 'string' ? value : null);
export const wholeNumber = (value: unknown): number | null =>
  typeof value === 'number' && Number.isFinite(value) ? value : null;
const flag = (value: unknown): boolean | null => (typeof value === 'boolean' ? value : null);

/** The review embedded in a record: one object, or a list whose first entry counts. */
export function readReview(value: unknown): Review | null {
  const first = Array.isArray(value) ? value[0] : value;
  if (!isObject(first)) return null;
  return {
    note: text(first.note),
    reviewed_by: text(first.reviewed_by),
    reviewer_member_id: text(first.reviewer_member_id),
    reviewed_at: text(first.reviewed_at),
  };
}

/** A record row from the backend, or null when it lacks its id or receipt time. */
export function readRecord(row: unknown): SafetyRecord | null {
  if (!isObject(row) || typeof row.id !== 'string' || typeof row.received_at !== 'string') {
    return null;
  }
  return {
    id: row.id,
    project_id: text(row.project_id),
    author_id: text(row.author_id),
    author_member_id: text(row.author_member_id),
    record_type: text(row.record_type) ?? '',
    schema_version: wholeNumber(row.schema_version),
    template_id: text(row.template_id),
    template_version: wholeNumber(row.template_version),
    template_current: flag(row.template_current),
    payload: isObject(row.payload) ? row.payload : {},
    status: text(row.status) ?? '',
    created_at_device: text(row.created_at_device),
    device_time_verified: row.device_time_verified === true,
    time_zone: text(row.time_zone),
    received_at: row.received_at,
    submission_hash: text(row.submission_hash),
    review: readReview(row.field_reviews),
  };
}

export function readLibraryVersion(row: unknown): LibraryVersion | null {
  if (!isObject(row) || typeof row.id !== 'string') return null;
  return {
    id: row.id,
    title: text(row.title),
    version: wholeNumber(row.version),
    body: isObject(row.body) ? row.body : {},
    is_current: flag(row.is_current),
    created_at: text(row.created_at),
  };
}

export interface Person {
  member_id: string;
  display_name: string | null;
}

export interface ProjectName {
  id: string;
  name: string;
}

export function readPeople(rows: unknown): Person[] {
  if (!Array.isArray(rows)) return [];
  return rows.flatMap((row) =>
    isObject(row) && typeof row.member_id === 'string'
      ? [{ member_id: row.member_id, display_name: text(row.display_name) }]
      : [],
  );
}

export function readProjects(rows: unknown): ProjectName[] {
  if (!Array.isArray(rows)) return [];
  return rows.flatMap((row) =>
    isObject(row) && typeof row.id === 'string' ? [{ id: row.id, name: text(row.name) ?? '' }] : [],
  );
}

/** A person by membership id: their profile's name, else "Person". */
export function memberName(memberId: string | null | undefined, people: Person[]): string {
  const name = people.find((p) => p.member_id === memberId)?.display_name?.trim();
  return name ? name : 'Person';
}

/** A record's project: its name, "Project" for one not among the company's, none for a sign-off. */
export function recordProject(projectId: string | null, projects: ProjectName[]): string {
  if (!projectId) return 'No project (sign-off)';
  const name = projects.find((p) => p.id === projectId)?.name.trim();
  return name ? name : 'Project';
}
