// The records list's filter: its checks, and the query it sends.
import { PAGE_SIZE, pageNumber } from '../core/paging';
import { isUuid } from '../core/shell/routes';
import { isRealDate } from '../projects/projectRules';
import { LISTED_TYPES, type ListedType, RECORD_COLUMNS } from './safetyRecord';

export type StatusFilter = 'all' | 'unreviewed' | 'reviewed';

export interface RecordFilter {
  type: 'all' | ListedType;
  projectId: string;
  from: string;
  to: string;
  status: StatusFilter;
}

export const DEFAULT_FILTER: RecordFilter = {
  type: 'all',
  projectId: '',
  from: '',
  to: '',
  status: 'all',
};

export const INCIDENTS_FILTER: RecordFilter = {
  ...DEFAULT_FILTER,
  type: 'incident',
  status: 'unreviewed',
};

export function isDefaultFilter(filter: RecordFilter): boolean {
  return (Object.keys(DEFAULT_FILTER) as Array<keyof RecordFilter>).every(
    (key) => filter[key] === DEFAULT_FILTER[key],
  );
}

/** The first thing wrong with the filter, or "" when it can be sent. */
export function filterProblem(filter: RecordFilter): string {
  if (filter.from !== '' && !isRealDate(filter.from)) return 'Pick a start date.';
  if (filter.to !== '' && !isRealDate(filter.to)) return 'Pick an end date.';
  if (filter.from !== '' && filter.to !== '' && filter.from > filter.to) {
    return 'The start date is after the end date.';
  }
  return '';
}

const wallClocks = new Map<string, Intl.DateTimeFormat>();

/** How far the wall clock of a time zone is ahead of UTC at a moment, in ms. */
function zoneOffset(timeZone: string, moment: number): number {
  let format = wallClocks.get(timeZone);
  if (!format) {
    format = new Intl.DateTimeFormat('en-US', {
      timeZone,
      hourCycle: 'h23',
      year: 'numeric',
      month: 'numeric',
      day: 'numeric',
      hour: 'numeric',
      minute: 'numeric',
      second: 'numeric',
    });
    wallClocks.set(timeZone, format);
  }
  const part = (type: string, parts: Intl.DateTimeFormatPart[]) =>
    Number(parts.find((p) => p.type === type)?.value ?? 0);
  const parts = format.formatToParts(moment);
  const wall = Date.UTC(
    part('year', parts),
    part('month', parts) - 1,
    part('day', parts),
    part('hour', parts),
    part('minute', parts),
    part('second', parts),
  );
  return wall - Math.floor(moment / 1000) * 1000;
}

/**
 * Midnight of a calendar day in the company's time zone, as an ISO time;
 * `days` moves the day. Days of 23 or 25 hours (the clock changes) are
 * measured by the zone's own midnight.
 */
export function startOfDay(date: string, timeZone: string, days = 0): string {
  const [year, month, day] = date.split('-').map(Number) as [number, number, number];
  const midnightUtc = Date.UTC(year, month - 1, day + days);
  let moment = midnightUtc - zoneOffset(timeZone, midnightUtc);
  // The offset at the guess may differ from the one at midnight itself.
  moment = midnightUtc - zoneOffset(timeZone, moment);
  return new Date(moment).toISOString();
}

const REVIEWABLE_TYPES = 'in.(flha,incident,inspection,toolbox)';

/** The list query on field_records for one page of a filter that passed its checks. */
export function recordsQuery(
  company: string,
  filter: RecordFilter,
  page: number,
  timeZone: string,
): string {
  const parts = [`select=${RECORD_COLUMNS}`, `tenant_id=eq.${encodeURIComponent(company)}`];
  if (filter.type !== 'all') parts.push(`record_type=eq.${filter.type}`);
  // Sign-offs are complete once signed: never listed as waiting for review.
  else if (filter.status === 'unreviewed') parts.push(`record_type=${REVIEWABLE_TYPES}`);
  else parts.push(`record_type=in.(${LISTED_TYPES.join(',')})`);
  if (isUuid(filter.projectId)) parts.push(`project_id=eq.${filter.projectId}`);
  if (filter.from !== '') {
    parts.push(`received_at=gte.${encodeURIComponent(startOfDay(filter.from, timeZone))}`);
  }
  if (filter.to !== '') {
    parts.push(`received_at=lt.${encodeURIComponent(startOfDay(filter.to, timeZone, 1))}`);
  }
  if (filter.status === 'unreviewed') parts.push('field_reviews=is.null');
  if (filter.status === 'reviewed') parts.push('field_reviews=not.is.null');
  parts.push(
    `order=received_at.desc,id.asc&limit=${PAGE_SIZE + 1}&offset=${pageNumber(page) * PAGE_SIZE}`,
  );
  return parts.join('&');
}
