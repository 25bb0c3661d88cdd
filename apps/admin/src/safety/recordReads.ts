// What the records list and the record page read from the backend.
import type { BackendClient } from '../core/api';
import { idFilter, pageRows } from '../core/paging';
import type { RecordFilter } from './recordFilter';
import { recordsQuery } from './recordFilter';
import type { LibraryVersion, Person, ProjectName, SafetyRecord } from './safetyRecord';
import {
  isObject,
  readLibraryVersion,
  readPeople,
  readProjects,
  readRecord,
  RECORD_COLUMNS,
  text,
} from './safetyRecord';

const mine = (company: string) => `tenant_id=eq.${encodeURIComponent(company)}`;

export interface Directory {
  people: Person[];
  projects: ProjectName[];
}

/** The company's people and projects, to name them. */
export async function loadDirectory(client: BackendClient, company: string): Promise<Directory> {
  const [people, projects] = await Promise.all([
    client.select('profiles', `select=member_id,display_name&${mine(company)}&limit=2000`),
    client.select('projects', `select=id,name&${mine(company)}&order=name&limit=1000`),
  ]);
  return { people: readPeople(people), projects: readProjects(projects) };
}

export interface PhotoCount {
  complete: number;
  total: number;
}

export interface RecordsPage {
  rows: SafetyRecord[];
  hasNext: boolean;
  /** Document titles by library version id. */
  titles: Map<string, string>;
  photos: Map<string, PhotoCount>;
}

function records(answer: unknown): SafetyRecord[] {
  return Array.isArray(answer)
    ? answer.flatMap((row) => {
        const record = readRecord(row);
        return record ? [record] : [];
      })
    : [];
}

/** One page of the list, with the titles of its documents and the counts of its photos. */
export async function loadRecordsPage(
  client: BackendClient,
  company: string,
  filter: RecordFilter,
  page: number,
  timeZone: string,
): Promise<RecordsPage> {
  const { rows, hasNext } = pageRows(
    records(await client.select('field_records', recordsQuery(company, filter, page, timeZone))),
  );
  const templateIds = rows.flatMap((r) => (r.template_id ? [r.template_id] : []));
  const [templates, attachments] = await Promise.all([
    templateIds.length > 0
      ? client.select(
          'library_templates',
          `select=id,title&${mine(company)}&id=${idFilter(templateIds)}`,
        )
      : Promise.resolve([]),
    rows.length > 0
      ? client.select(
          'field_attachments',
          `select=op_id,state&${mine(company)}&op_id=${idFilter(rows.map((r) => r.id))}&limit=2000`,
        )
      : Promise.resolve([]),
  ]);
  const titles = new Map<string, string>();
  for (const row of templates) {
    if (isObject(row) && typeof row.id === 'string' && typeof row.title === 'string') {
      titles.set(row.id, row.title);
    }
  }
  const photos = new Map<string, PhotoCount>();
  for (const row of attachments) {
    if (!isObject(row) || typeof row.op_id !== 'string') continue;
    const count = photos.get(row.op_id) ?? { complete: 0, total: 0 };
    count.total += 1;
    if (row.state === 'complete') count.complete += 1;
    photos.set(row.op_id, count);
  }
  return { rows, hasNext, titles, photos };
}

export interface RecordPhoto {
  id: string;
  state: string;
  /** A signed link valid for 5 minutes, or null when none could be had. */
  url: string | null;
}

export interface RecordPageData extends Directory {
  record: SafetyRecord | null;
  photos: RecordPhoto[];
  /** The library version, when it loaded. */
  doc: LibraryVersion | null;
  docFailed: boolean;
}

interface Attachment {
  id: string;
  state: string;
  mime: string;
  storage_path: string;
}

function attachmentsOf(answer: unknown): Attachment[] {
  return Array.isArray(answer)
    ? answer.flatMap((row) =>
        isObject(row) && typeof row.id === 'string'
          ? [
              {
                id: row.id,
                state: text(row.state) ?? '',
                mime: text(row.mime) ?? '',
                storage_path: text(row.storage_path) ?? '',
              },
            ]
          : [],
      )
    : [];
}

/** Everything the record page shows: the record, names, its document, and links to its checked photos. */
export async function loadRecordPage(
  client: BackendClient,
  company: string,
  id: string,
): Promise<RecordPageData> {
  const [found, directory, attachmentRows] = await Promise.all([
    client.select(
      'field_records',
      `select=${RECORD_COLUMNS}&${mine(company)}&id=eq.${encodeURIComponent(id)}`,
    ),
    loadDirectory(client, company),
    client.select(
      'field_attachments',
      `select=id,op_id,state,mime,storage_path,size_bytes&${mine(company)}&op_id=eq.${encodeURIComponent(id)}&order=created_at&limit=50`,
    ),
  ]);
  const record = records(found)[0] ?? null;
  if (!record) return { ...directory, record: null, photos: [], doc: null, docFailed: false };

  const signs = record.record_type === 'toolbox' || record.record_type === 'doc_ack';
  let doc: LibraryVersion | null = null;
  let docFailed = false;
  if (record.template_id) {
    try {
      const rows = await client.select(
        'library_templates',
        `select=${signs ? 'id,title,version,body,is_current,created_at' : 'id,title'}&${mine(company)}&id=eq.${encodeURIComponent(record.template_id)}`,
      );
      doc = readLibraryVersion(rows[0]);
    } catch {
      // The record stands without its document; the panel says so.
    }
  }
  if (!doc) docFailed = true;

  const photos = await Promise.all(
    attachmentsOf(attachmentRows).map(async (a): Promise<RecordPhoto> => {
      if (a.state !== 'complete' || !a.mime.startsWith('image/')) {
        return { id: a.id, state: a.state, url: null };
      }
      try {
        return { id: a.id, state: a.state, url: await client.photoUrl(a.storage_path) };
      } catch {
        return { id: a.id, state: a.state, url: null };
      }
    }),
  );
  return { ...directory, record, photos, doc, docFailed };
}
