// The reads of the weekly grid and of the clock-in problem lists.
import type { BackendClient } from '../core/api';
import type { Role } from '../core/companies';
import { addDays, type PayPeriod } from './payPeriod';
import {
  waitingProblems,
  type ClockIn,
  type HoursLine,
  type OtherLine,
  type ProblemItem,
  type ProjectChoice,
} from './weekGrid';

// Problems the office said are right (cleared_at) wait no more.
const CLOCK_IN_COLUMNS =
  'id,project_id,subject_member_id,kind,punched_at,work_date,by_foreman,problems,site_check_status,site_distance_m';
const WAITING_CLOCK_INS = 'problems=neq.{}&cleared_at=is.null';
const LINE_COLUMNS =
  'id,tenant_id,member_id,project_id,work_date,hours,note,status,source,export_id';

export interface Person {
  name: string;
  status: string;
}

export interface Week {
  projectId: string;
  sunday: string;
  crew: { member_id: string; display_name: string | null }[];
  lines: HoursLine[];
  clockIns: ClockIn[];
  latestDay: string | null;
  others: OtherLine[];
}

export interface PeriodProblems {
  period: PayPeriod;
  items: ProblemItem[];
}

export function isOffice(role: Role): boolean {
  return role === 'owner' || role === 'office';
}

export async function loadProjects(
  client: BackendClient,
  companyId: string,
  role: Role,
): Promise<ProjectChoice[]> {
  if (isOffice(role)) {
    return client.select<ProjectChoice>(
      'projects',
      `select=id,name,status&tenant_id=eq.${companyId}&order=name&limit=1000`,
    );
  }
  const sites = await client.select<{ project_id: string; name: string }>(
    'project_sites',
    `select=project_id,name&tenant_id=eq.${companyId}&order=name&limit=500`,
  );
  return sites.map((s) => ({ id: s.project_id, name: s.name, status: 'active' }));
}

/** The company's people with a membership, by member id. */
export async function loadPeople(
  client: BackendClient,
  companyId: string,
): Promise<Map<string, Person>> {
  const [memberships, profiles] = await Promise.all([
    client.select<{ id: string; status: string }>(
      'memberships',
      `select=id,status&tenant_id=eq.${companyId}&limit=1000`,
    ),
    client.select<{ member_id: string; display_name: string | null }>(
      'profiles',
      `select=member_id,display_name&tenant_id=eq.${companyId}&order=display_name&limit=1000`,
    ),
  ]);
  const status = new Map(memberships.map((m) => [m.id, m.status]));
  const people = new Map<string, Person>();
  for (const p of profiles) {
    const s = status.get(p.member_id);
    if (s !== undefined) people.set(p.member_id, { name: p.display_name ?? '', status: s });
  }
  return people;
}

export async function loadWeek(
  client: BackendClient,
  companyId: string,
  projectId: string,
  sunday: string,
): Promise<Week> {
  const company = `tenant_id=eq.${companyId}`;
  const week = `work_date=gte.${sunday}&work_date=lte.${addDays(sunday, 6)}`;
  const project = `project_id=eq.${projectId}`;
  const [crew, lines, clockIns, latest, others] = await Promise.all([
    client.select<Week['crew'][number]>(
      'crew_directory',
      `select=member_id,display_name&${company}&${project}&order=display_name&limit=500`,
    ),
    client.select<HoursLine>(
      'time_entries',
      `select=${LINE_COLUMNS}&${company}&${project}&${week}&limit=2000`,
    ),
    client.select<ClockIn>(
      'time_punches',
      `select=${CLOCK_IN_COLUMNS}&${company}&${project}&${week}&${WAITING_CLOCK_INS}&order=punched_at&limit=500`,
    ),
    client.select<{ work_date: string }>(
      'time_entries',
      `select=work_date&${company}&${project}&order=work_date.desc&limit=1`,
    ),
    client.select<OtherLine>(
      'time_entries',
      `select=member_id,work_date,project_id,source&${company}&project_id=neq.${projectId}&${week}&limit=2000`,
    ),
  ]);
  return {
    projectId,
    sunday,
    crew,
    lines,
    clockIns,
    latestDay: latest[0]?.work_date ?? null,
    others,
  };
}

/** The clock-in problems of a pay period that still wait, on every project. */
export async function loadPeriodProblems(
  client: BackendClient,
  companyId: string,
  period: PayPeriod,
  nameOf: (id: string) => string,
): Promise<PeriodProblems> {
  const company = `tenant_id=eq.${companyId}`;
  const range = `work_date=gte.${period.start}&work_date=lte.${period.end}`;
  const [clockIns, typed] = await Promise.all([
    client.select<ClockIn>(
      'time_punches',
      `select=${CLOCK_IN_COLUMNS}&${company}&${range}&${WAITING_CLOCK_INS}&order=work_date,punched_at&limit=1000`,
    ),
    client.select<{ member_id: string; work_date: string; source: string }>(
      'time_entries',
      `select=member_id,work_date,source&${company}&${range}&source=in.(office,foreman)&limit=5000`,
    ),
  ]);
  return { period, items: waitingProblems(clockIns, typed, nameOf) };
}

/**
 * Says the hours of a clock-in's day are right (or, for its Undo, that its
 * problems wait again); answers how many clock-ins changed.
 */
export async function markHoursRight(
  client: BackendClient,
  companyId: string,
  clockInId: string,
  right: boolean,
): Promise<number> {
  const answer = await client.rpc<{ cleared?: unknown }>('hours_clock_in_right', {
    p_tenant_id: companyId,
    p_punch_id: clockInId,
    p_right: right,
  });
  return typeof answer?.cleared === 'number' ? answer.cleared : 0;
}
