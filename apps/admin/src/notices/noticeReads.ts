// What the Site notices page reads from the backend and the calls it makes,
// each answer checked before the page keeps it.
import type { BackendClient } from '../core/api';
import type { Notice, NoticeDraft } from './noticeRules';
import { countedNotices, endOfDay, NOTICE_COLUMNS, readNotice, reminderTime } from './noticeRules';

const mine = (company: string) => `tenant_id=eq.${encodeURIComponent(company)}`;

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

export interface NoticeList {
  notices: Notice[];
  /** Authors' names by membership id. */
  names: Map<string, string>;
}

/** The company's notices, newest first, and the names of their authors. */
export async function loadNotices(client: BackendClient, company: string): Promise<NoticeList> {
  const [rows, profiles] = await Promise.all([
    client.select(
      'site_notices',
      `select=${NOTICE_COLUMNS}&${mine(company)}&order=created_at.desc&limit=300`,
    ),
    client.select('profiles', `select=member_id,display_name&${mine(company)}&limit=2000`),
  ]);
  const names = new Map<string, string>();
  for (const row of profiles) {
    if (typeof row.member_id === 'string' && typeof row.display_name === 'string') {
      names.set(row.member_id, row.display_name);
    }
  }
  return { notices: rows.flatMap((row) => readNotice(row) ?? []), names };
}

/** The author's name; an author without a profile is the office. */
export function authorName(notice: Notice, names: Map<string, string>): string {
  return (notice.created_by && names.get(notice.created_by)) || 'Office';
}

export interface Reader {
  member_id: string;
  name: string;
  role: string;
  read_at: string | null;
}

export interface ReadList {
  read: number;
  total: number;
  people: Reader[];
}

function readReadList(answer: unknown): ReadList {
  if (!isObject(answer) || typeof answer.read !== 'number' || typeof answer.total !== 'number') {
    throw new Error('The backend sent a read list this page cannot show.');
  }
  const people = Array.isArray(answer.people)
    ? answer.people.flatMap((p): Reader[] =>
        isObject(p) && typeof p.member_id === 'string'
          ? [
              {
                member_id: p.member_id,
                name: typeof p.name === 'string' ? p.name : '',
                role: typeof p.role === 'string' ? p.role : '',
                read_at: typeof p.read_at === 'string' ? p.read_at : null,
              },
            ]
          : [],
      )
    : [];
  return { read: answer.read, total: answer.total, people };
}

/** Who of the crew has read a safety notice. */
export async function loadReaders(
  client: BackendClient,
  company: string,
  noticeId: string,
): Promise<ReadList> {
  return readReadList(
    await client.rpc('notice_readers', { p_tenant_id: company, p_notice_id: noticeId }),
  );
}

/**
 * The read counts of the list's first 20 live safety notices, asked for
 * together; a notice whose call fails is left without counts.
 */
export async function loadReadCounts(
  client: BackendClient,
  company: string,
  notices: readonly Notice[],
  now: Date,
): Promise<Map<string, ReadList>> {
  const counted = countedNotices(notices, now);
  const answers = await Promise.allSettled(
    counted.map((notice) => loadReaders(client, company, notice.id)),
  );
  const counts = new Map<string, ReadList>();
  answers.forEach((answer, i) => {
    if (answer.status === 'fulfilled') counts.set(counted[i]!.id, answer.value);
  });
  return counts;
}

/** Posts a notice; answers how many of the crew were alerted. */
export async function publishNotice(
  client: BackendClient,
  company: string,
  draft: NoticeDraft,
  timeZone: string,
): Promise<number> {
  const answer = await client.rpc('notice_publish', {
    p_tenant_id: company,
    p_title: draft.title.trim(),
    p_body: draft.body.trim(),
    p_category: draft.category,
    p_pinned: draft.pinned,
    p_expires_at: draft.endDate === '' ? null : endOfDay(draft.endDate, timeZone),
    p_send_push: draft.sendPush,
  });
  return isObject(answer) && typeof answer.crew === 'number' ? answer.crew : 0;
}

export async function withdrawNotice(
  client: BackendClient,
  company: string,
  noticeId: string,
): Promise<void> {
  await client.rpc('notice_withdraw', { p_tenant_id: company, p_notice_id: noticeId });
}

/** The stored morning reminder time as HH:MM (07:15 when none is stored). */
export async function loadReminderTime(client: BackendClient, company: string): Promise<string> {
  const rows = await client.select('safety_settings', `select=morning_time&${mine(company)}`);
  return reminderTime(rows[0]?.morning_time);
}

/** Saves the reminder time; answers the time the backend kept. */
export async function saveReminderTime(
  client: BackendClient,
  company: string,
  chosen: string,
): Promise<string> {
  const answer = await client.rpc('safety_settings_save', {
    p_tenant_id: company,
    p_morning_time: chosen,
  });
  return isObject(answer) && typeof answer.morning_time === 'string'
    ? reminderTime(answer.morning_time)
    : chosen;
}
