// The weekly grid's rules, apart from the view: which people are rows, which
// cells are locked or taken by another project, what a save sends, and which
// clock-in problems still wait for typed hours.
import type { Role } from '../core/companies';
import { timeStamp } from '../core/dates';
import { addDays } from './payPeriod';
import { cellText, parseHours } from './hoursCell';
import { clockInProblemText, notVerifiedOnSite } from './siteCheck';

export interface HoursLine {
  id: string;
  member_id: string;
  project_id: string;
  work_date: string;
  hours: number;
  note: string | null;
  status: string;
  source: string;
  export_id: string | null;
}

export interface OtherLine {
  member_id: string;
  work_date: string;
  project_id: string;
  source: string;
}

export interface ClockIn {
  id: string;
  project_id: string;
  subject_member_id: string;
  kind: string;
  punched_at: string | null;
  work_date: string;
  by_foreman: boolean;
  problems: string[] | null;
  site_distance_m: number | null;
}

export interface Cell {
  memberId: string;
  day: string;
}

export const cellKey = (memberId: string, day: string) => `${memberId}|${day}`;

/** The Sunday on or before a day. */
export function sundayOf(day: string): string {
  const [y, m, d] = day.split('-').map(Number) as [number, number, number];
  const weekday = new Date(Date.UTC(y, m - 1, d)).getUTCDay();
  return addDays(day, -weekday);
}

export function weekDays(sunday: string): string[] {
  return Array.from({ length: 7 }, (_, i) => addDays(sunday, i));
}

export interface CellLock {
  locked: boolean;
  line: string;
  tooltip: string;
}

export const EXPORTED_TIP = 'Approved and exported. The office can reopen it under Pay periods.';
export const APPROVED_TIP = 'Approved. You can still change it until it is exported.';
export const APPROVED_FOREMAN_TIP = 'Approved. Only the office can change it.';

/** How a cell's own line locks it for the signed-in role. */
export function cellLock(line: HoursLine | undefined, role: Role): CellLock {
  if (!line || line.status !== 'approved')
    return { locked: false, line: '', tooltip: line?.note ?? '' };
  if (line.export_id) return { locked: true, line: 'Exported', tooltip: EXPORTED_TIP };
  if (role === 'owner' || role === 'office')
    return { locked: false, line: 'Approved', tooltip: APPROVED_TIP };
  return { locked: true, line: 'Approved', tooltip: APPROVED_FOREMAN_TIP };
}

/** The first other project's line of each person and day that has no line here. */
export function otherProjectDays(
  lines: readonly HoursLine[],
  others: readonly OtherLine[],
): Map<string, string> {
  const here = new Set(lines.map((l) => cellKey(l.member_id, l.work_date)));
  const taken = new Map<string, string>();
  for (const other of others) {
    const key = cellKey(other.member_id, other.work_date);
    if (!here.has(key) && !taken.has(key)) taken.set(key, other.project_id);
  }
  return taken;
}

export function otherProjectTip(name: string): string {
  return `Already has hours on ${name} this day. Change that entry instead.`;
}

export interface SaveCell {
  member_id: string;
  project_id: string;
  work_date: string;
  hours: number;
  note: string | null;
}

export interface Changes {
  /** "2026-03-03: Type hours like 8, 7.5 or 7:30." for the first bad cell; empty when none. */
  problem: string;
  cells: SaveCell[];
  previous: SaveCell[];
}

/**
 * What a save would send: every shown cell whose hours differ from its line's
 * (0 without a line), with the previous values for Undo. The first cell whose
 * text has a problem stops everything.
 */
export function changesToSave(
  projectId: string,
  rows: readonly string[],
  days: readonly string[],
  textOf: (memberId: string, day: string) => string,
  lineOf: (memberId: string, day: string) => HoursLine | undefined,
): Changes {
  const cells: SaveCell[] = [];
  const previous: SaveCell[] = [];
  for (const memberId of rows) {
    for (const day of days) {
      const parsed = parseHours(textOf(memberId, day));
      if (parsed.problem) return { problem: `${day}: ${parsed.problem}`, cells: [], previous: [] };
      const line = lineOf(memberId, day);
      const stored = line ? Number(line.hours) : 0;
      if (parsed.hours === stored) continue;
      const note = line?.note ?? null;
      cells.push({
        member_id: memberId,
        project_id: projectId,
        work_date: day,
        hours: parsed.hours,
        note,
      });
      previous.push({
        member_id: memberId,
        project_id: projectId,
        work_date: day,
        hours: stored,
        note,
      });
    }
  }
  return { problem: '', cells, previous };
}

/** A cell's starting text from its line. */
export function storedText(line: HoursLine | undefined): string {
  return cellText(line ? Number(line.hours) : null);
}

export interface ProblemItem {
  clockIn: ClockIn;
  memberId: string;
  name: string;
  day: string;
  time: string;
  kind: string;
  texts: string[];
  offSite: boolean;
}

function timeText(stamp: string | null): string {
  return timeStamp(stamp);
}

/**
 * The clock-ins whose problems still wait: those of a worker and day that the
 * office or a foreman has not typed hours for yet, on any project.
 */
export function waitingProblems(
  clockIns: readonly ClockIn[],
  typedLines: readonly { member_id: string; work_date: string; source: string }[],
  nameOf: (memberId: string) => string,
): ProblemItem[] {
  const typed = new Set(
    typedLines
      .filter((l) => l.source === 'office' || l.source === 'foreman')
      .map((l) => cellKey(l.member_id, l.work_date)),
  );
  return clockIns
    .filter(
      (c) => (c.problems ?? []).length > 0 && !typed.has(cellKey(c.subject_member_id, c.work_date)),
    )
    .map((c) => {
      const codes = c.problems ?? [];
      return {
        clockIn: c,
        memberId: c.subject_member_id,
        name: nameOf(c.subject_member_id),
        day: c.work_date,
        time: timeText(c.punched_at),
        kind: (c.kind === 'out' ? 'Out' : 'In') + (c.by_foreman ? ' (by foreman)' : ''),
        texts: codes.map((code) => clockInProblemText(code, c.site_distance_m)),
        offSite: notVerifiedOnSite(codes),
      };
    })
    .sort(
      (a, b) =>
        a.day.localeCompare(b.day) ||
        a.name.localeCompare(b.name) ||
        (a.clockIn.punched_at ?? '').localeCompare(b.clockIn.punched_at ?? ''),
    );
}

export interface ProjectChoice {
  id: string;
  name: string;
  status: string;
}

/** The project the page opens on when the route names none it knows. */
export function startingProject(
  projects: readonly ProjectChoice[],
  recent: readonly { project_id: string; entered_by: string | null }[],
  myUserId: string,
): string {
  const newest = recent.find((l) => l.entered_by === myUserId) ?? recent[0];
  if (newest && projects.some((p) => p.id === newest.project_id && p.status === 'active')) {
    return newest.project_id;
  }
  const byName = [...projects].sort((a, b) => a.name.localeCompare(b.name));
  return (byName.find((p) => p.status === 'active') ?? byName[0])?.id ?? '';
}
