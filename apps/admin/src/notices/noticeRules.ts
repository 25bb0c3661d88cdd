// The rules of site notices as the page shows them: a notice's status at a
// moment, the list's order and filters, read pills, times in the company's
// calendar, the new notice's checks, and the morning reminder's times.
import type { Tone } from '@gantrex/theme/controls';
import { startOfDay } from '../safety/recordFilter';
import { addDays } from '../hours/payPeriod';
import { charCount, isRealDate } from '../projects/projectRules';

export type Category = 'safety' | 'schedule' | 'general';

export interface Notice {
  id: string;
  title: string;
  body: string;
  category: Category;
  pinned: boolean;
  expires_at: string | null;
  push_requested: boolean;
  created_by: string | null;
  created_at: string;
  withdrawn_at: string | null;
}

export const NOTICE_COLUMNS =
  'id,title,body,category,pinned,expires_at,push_requested,created_by,created_at,withdrawn_at';

/** The categories in the order of the choice chips. */
export const CATEGORIES: ReadonlyArray<{ value: Category; label: string; help: string }> = [
  {
    value: 'safety',
    label: 'Safety',
    help: 'Crew must tap "I have read this". You see who has read it.',
  },
  { value: 'schedule', label: 'Schedule', help: 'Information only (no read button).' },
  { value: 'general', label: 'General', help: 'Information only (no read button).' },
];

export function categoryLabel(category: Category): string {
  return CATEGORIES.find((c) => c.value === category)?.label ?? category;
}

function isCategory(value: unknown): value is Category {
  return value === 'safety' || value === 'schedule' || value === 'general';
}

const time = (value: unknown): string | null =>
  typeof value === 'string' && !Number.isNaN(new Date(value).getTime()) ? value : null;

/** A notice row as the backend answered it, or null when it is not one. */
export function readNotice(row: unknown): Notice | null {
  if (typeof row !== 'object' || row === null) return null;
  const r = row as Record<string, unknown>;
  if (typeof r.id !== 'string' || typeof r.title !== 'string' || !isCategory(r.category)) {
    return null;
  }
  const created = time(r.created_at);
  if (!created) return null;
  return {
    id: r.id,
    title: r.title,
    body: typeof r.body === 'string' ? r.body : '',
    category: r.category,
    pinned: r.pinned === true,
    expires_at: time(r.expires_at),
    push_requested: r.push_requested === true,
    created_by: typeof r.created_by === 'string' ? r.created_by : null,
    created_at: created,
    withdrawn_at: time(r.withdrawn_at),
  };
}

// ---------------------------------------------------------------- status

export type NoticeStatus = 'live' | 'expired' | 'withdrawn';

export function noticeStatus(notice: Notice, now: Date): NoticeStatus {
  if (notice.withdrawn_at) return 'withdrawn';
  if (notice.expires_at && new Date(notice.expires_at).getTime() <= now.getTime()) return 'expired';
  return 'live';
}

export const STATUS_PILLS: Record<NoticeStatus, { text: string; tone: Tone }> = {
  live: { text: 'On phones', tone: 'ok' },
  expired: { text: 'Ended', tone: 'neutral' },
  withdrawn: { text: 'Withdrawn', tone: 'neutral' },
};

export type ListFilter = 'live' | 'past' | 'all';

/** The notices a filter shows, live and pinned first, then live, then the rest; newest first in each. */
export function listedNotices(notices: readonly Notice[], filter: ListFilter, now: Date): Notice[] {
  const rank = (notice: Notice) => {
    if (noticeStatus(notice, now) !== 'live') return 2;
    return notice.pinned ? 0 : 1;
  };
  return notices
    .filter((notice) => {
      const live = noticeStatus(notice, now) === 'live';
      return filter === 'all' || (filter === 'live') === live;
    })
    .sort(
      (a, b) =>
        rank(a) - rank(b) ||
        new Date(b.created_at).getTime() - new Date(a.created_at).getTime() ||
        (a.id < b.id ? -1 : 1),
    );
}

export function filterCounts(
  notices: readonly Notice[],
  now: Date,
): { live: number; past: number } {
  const live = notices.filter((n) => noticeStatus(n, now) === 'live').length;
  return { live, past: notices.length - live };
}

/** The notices whose read counts the list asks for: the first 20 live safety notices, newest first. */
export function countedNotices(notices: readonly Notice[], now: Date): Notice[] {
  return [...notices]
    .sort((a, b) => new Date(b.created_at).getTime() - new Date(a.created_at).getTime())
    .filter((n) => n.category === 'safety' && noticeStatus(n, now) === 'live')
    .slice(0, 20);
}

export function readPill(read: number, total: number): { text: string; tone: Tone } {
  return { text: `Read ${read} of ${total}`, tone: total > 0 && read >= total ? 'ok' : 'wait' };
}

// ---------------------------------------------------------------- times

const formats = new Map<string, Intl.DateTimeFormat>();

function format(key: string, options: Intl.DateTimeFormatOptions): Intl.DateTimeFormat {
  let found = formats.get(key);
  if (!found) {
    found = new Intl.DateTimeFormat('en-CA', options);
    formats.set(key, found);
  }
  return found;
}

function when(value: string | null | undefined): Date | null {
  if (!value) return null;
  const moment = new Date(value);
  return Number.isNaN(moment.getTime()) ? null : moment;
}

/**
 * A time of the list, in the company's calendar: "Dec 18, 2:05 p.m.", with the
 * year when it is not the year of `now` there; "—" for no time.
 */
export function listTime(value: string | null | undefined, timeZone: string, now: Date): string {
  const moment = when(value);
  if (!moment) return '—';
  const yearOf = format(`year ${timeZone}`, { timeZone, year: 'numeric' });
  const withYear = yearOf.format(moment) !== yearOf.format(now);
  return format(`list ${withYear} ${timeZone}`, {
    timeZone,
    month: 'short',
    day: 'numeric',
    ...(withYear ? { year: 'numeric' } : {}),
    hour: 'numeric',
    minute: '2-digit',
  }).format(moment);
}

/** A time of one notice: "Dec 18, 2026, 2:05 p.m." in the company's calendar; "—" for no time. */
export function viewTime(value: string | null | undefined, timeZone: string): string {
  const moment = when(value);
  if (!moment) return '—';
  return format(`view ${timeZone}`, { timeZone, dateStyle: 'medium', timeStyle: 'short' }).format(
    moment,
  );
}

/** 23:59:00 of a day in the company's calendar, as an ISO time: when a notice shown "until" that day ends. */
export function endOfDay(date: string, timeZone: string): string {
  // A minute before the next midnight: Canadian clocks never change in the
  // last minute of a day.
  return new Date(new Date(startOfDay(date, timeZone, 1)).getTime() - 60_000).toISOString();
}

// ---------------------------------------------------------------- new notice

export const TITLE_MAX = 200;
export const BODY_MAX = 4000;

export interface NoticeDraft {
  title: string;
  body: string;
  category: Category;
  /** YYYY-MM-DD, or empty for "until withdrawn". */
  endDate: string;
  pinned: boolean;
  sendPush: boolean;
}

/** The trimmed length the help line counts, in characters. */
export function trimmedLength(text: string): number {
  return charCount(text.trim());
}

/** The first thing that keeps a notice from being posted at `now`, or "". */
export function noticeProblem(
  draft: NoticeDraft,
  now: Date,
  timeZone: string,
  today: string,
): string {
  const title = draft.title.trim();
  const body = draft.body.trim();
  if (title === '') return 'Write a title.';
  if (charCount(title) > TITLE_MAX) return 'The title is too long (200 characters at most).';
  if (body === '') return 'Write the notice text.';
  if (charCount(body) > BODY_MAX) return 'The text is too long (4000 characters at most).';
  if (draft.endDate !== '') {
    if (!isRealDate(draft.endDate)) return 'The end date is not a real date.';
    if (new Date(endOfDay(draft.endDate, timeZone)).getTime() - now.getTime() <= 10 * 60_000) {
      return 'The end date must be today or later.';
    }
    if (draft.endDate > addDays(today, 365)) {
      return 'The end date can be at most one year from today.';
    }
  }
  return '';
}

/** What the page says after a post. */
export function postedMessage(title: string, sendPush: boolean, crew: number): string {
  const posted = `Posted "${title}". Phones show it at their next sync.`;
  if (!sendPush) return `${posted} No alert was sent.`;
  if (crew === 0) return `${posted} No active foreman or worker to alert yet.`;
  return `${posted} Alert sent to ${crew} crew ${crew === 1 ? 'member' : 'members'} (phones with Office alerts on).`;
}

// ---------------------------------------------------------------- reminder time

export const DEFAULT_REMINDER_TIME = '07:15';

/** The 58 times a reminder may go out: 05:00 to 09:45 in steps of five minutes. */
export const REMINDER_TIMES: readonly string[] = Array.from({ length: 58 }, (_, i) => {
  const minutes = 5 * 60 + i * 5;
  return `${String(Math.floor(minutes / 60)).padStart(2, '0')}:${String(minutes % 60).padStart(2, '0')}`;
});

/** The stored time as HH:MM, or 07:15 when there is none or it is not one of the allowed. */
export function reminderTime(stored: unknown): string {
  const value = typeof stored === 'string' ? stored.slice(0, 5) : '';
  return REMINDER_TIMES.includes(value) ? value : DEFAULT_REMINDER_TIME;
}

/** HH:MM in 12-hour form: "7:15 AM", "12:05 PM". */
export function twelveHour(hhmm: string): string {
  const [hours, minutes] = hhmm.split(':').map(Number) as [number, number];
  const hour = hours % 12 === 0 ? 12 : hours % 12;
  return `${hour}:${String(minutes).padStart(2, '0')} ${hours < 12 ? 'AM' : 'PM'}`;
}
