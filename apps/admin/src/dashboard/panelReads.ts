// Each panel's read: the key it is shared by in one dashboard load and how
// to make it; and the start of all of them at once when the load begins.
import type { BackendClient } from '../core/api';
import { idFilter } from '../core/paging';
import { addDays, periodContaining, type HoursSettings } from '../hours/payPeriod';
import { loadAllRows } from './charts/pagedLoader';
import {
  bucketsOf,
  crewWeeks,
  rangeOf,
  type Bucket,
  type DateRange,
  type PeriodChoice,
} from './charts/trendRanges';
import { bcDate, INVALID, sumIntoBuckets } from './charts/trendSums';
import type { HomeReads } from './homeReads';

export interface Read<T> {
  key: string;
  load: () => Promise<T>;
}
import type { PersonHours } from './hoursTile';
import { sourceFilter } from './leadSources';
import type { PunchRow } from './onSite';

const companyFilter = (companyId: string) => `tenant_id=eq.${encodeURIComponent(companyId)}`;

// ---------------------------------------------------------------- hours of a pay period

function peopleOf(answer: unknown): PersonHours[] {
  const people = (answer as { people?: unknown } | null)?.people;
  if (!Array.isArray(people)) {
    throw new Error('The pay period summary came back in a form this page cannot read.');
  }
  return people.flatMap((row: unknown) => {
    const { member_id, name, total } = (row ?? {}) as Record<string, unknown>;
    return typeof member_id === 'string' && typeof total === 'number'
      ? [{ member_id, name: typeof name === 'string' ? name : '', total }]
      : [];
  });
}

export function periodPeople(
  client: BackendClient,
  companyId: string,
  start: string,
): Read<PersonHours[]> {
  return {
    key: `period|${start}`,
    load: async () =>
      peopleOf(
        await client.rpc('hours_period_summary', { p_tenant_id: companyId, p_period_start: start }),
      ),
  };
}

// ---------------------------------------------------------------- on site today

export interface DayPunches {
  punches: PunchRow[];
  names: Map<string, string>;
  projects: Map<string, string>;
}

export function dayPunches(
  client: BackendClient,
  companyId: string,
  today: string,
): Read<DayPunches> {
  return {
    key: `on-site|${today}`,
    load: async () => {
      const company = companyFilter(companyId);
      const punches = (
        await client.select<PunchRow>(
          'time_punches',
          `select=subject_member_id,project_id,kind,punched_at&${company}&work_date=eq.${today}&order=punched_at&limit=1000`,
        )
      ).filter(
        (row) => typeof row.subject_member_id === 'string' && typeof row.punched_at === 'string',
      );
      if (punches.length === 0) return { punches, names: new Map(), projects: new Map() };
      const [profiles, projects] = await Promise.all([
        client.select<{ member_id: string; display_name: string }>(
          'profiles',
          `select=member_id,display_name&${company}&member_id=${idFilter(punches.map((p) => p.subject_member_id))}&limit=1000`,
        ),
        client.select<{ id: string; name: string }>(
          'projects',
          `select=id,name&${company}&id=${idFilter(punches.map((p) => p.project_id))}&limit=1000`,
        ),
      ]);
      return {
        punches,
        names: new Map(profiles.map((row) => [row.member_id, row.display_name])),
        projects: new Map(projects.map((row) => [row.id, row.name])),
      };
    },
  };
}

// ---------------------------------------------------------------- lead sources

export type SourceLead = { id: string; source: unknown; created_at: unknown };

export function sourceLeads(
  client: BackendClient,
  companyId: string,
  today: string,
): Read<SourceLead[]> {
  return {
    key: `sources|${today}`,
    load: async () =>
      (await loadAllRows<SourceLead>(
        client,
        'leads',
        'id,source,created_at',
        sourceFilter(companyId, today),
      )) ?? [],
  };
}

// ---------------------------------------------------------------- the measure chart

export type MeasureKey = 'revenue' | 'invoices' | 'won';

export function measureTotals(
  client: BackendClient,
  companyId: string,
  key: MeasureKey,
  buckets: Bucket[],
): Read<number[]> {
  const start = buckets[0]!.start;
  const end = buckets[buckets.length - 1]!.end;
  return {
    key: `measure|${key}|${start}|${end}`,
    load: async () => {
      const company = companyFilter(companyId);
      if (key === 'won') {
        const rows = await loadAllRows<{ id: string; created_at: unknown }>(
          client,
          'leads',
          'id,created_at',
          `${company}&status=eq.won&created_at=gte.${encodeURIComponent(`${start}T07:00:00Z`)}` +
            `&created_at=lt.${encodeURIComponent(`${addDays(end, 1)}T07:00:00Z`)}`,
        );
        return sumIntoBuckets(
          (rows ?? []).map((row) => ({ id: row.id, date: bcDate(row.created_at) })),
          buckets,
          'count',
        );
      }
      const rows = await loadAllRows<{ id: string; issue_date: unknown; subtotal_cents: unknown }>(
        client,
        'invoices',
        'id,issue_date,subtotal_cents',
        `${company}&status=eq.issued&issue_date=gte.${start}&issue_date=lte.${end}`,
      );
      return sumIntoBuckets(
        (rows ?? []).map((row) => ({
          id: row.id,
          date: row.issue_date,
          value: row.subtotal_cents,
        })),
        buckets,
        key === 'revenue' ? 'cents' : 'count',
      );
    },
  };
}

// ---------------------------------------------------------------- crew hours

export interface WeekHours {
  weeks: number[];
  /** Hours whose work date lies in the chosen range. */
  inRange: number;
}

export function crewHours(
  client: BackendClient,
  companyId: string,
  range: DateRange,
): Read<WeekHours> {
  const weeks = crewWeeks(range);
  const from = weeks[0]!.start;
  const to = weeks[weeks.length - 1]!.end;
  return {
    key: `crew|${range.start}|${range.end}`,
    load: async () => {
      const rows = await loadAllRows<{ id: string; work_date: unknown; hours: unknown }>(
        client,
        'time_entries',
        'id,work_date,hours',
        `${companyFilter(companyId)}&work_date=gte.${from}&work_date=lte.${to}`,
      );
      const sumRows = (rows ?? []).map((row) => ({
        id: row.id,
        date: row.work_date,
        value: row.hours,
      }));
      // The range's own days, summed the same checked way.
      const [inRange] = sumIntoBuckets(
        sumRows.filter(
          (row) => typeof row.date === 'string' && row.date >= range.start && row.date <= range.end,
        ),
        [{ start: range.start, end: range.end, label: '', long: '', inRange: true }],
        'hours',
      );
      return { weeks: sumIntoBuckets(sumRows, weeks, 'hours'), inRange: inRange ?? 0 };
    },
  };
}

// ---------------------------------------------------------------- the monthly goal

export interface MonthInvoicing {
  goal: number | null;
  invoiced: number;
}

export function monthInvoicing(
  client: BackendClient,
  companyId: string,
  today: string,
  version: number,
): Read<MonthInvoicing> {
  return {
    key: `goal|${today}|${version}`,
    load: async () => {
      const company = companyFilter(companyId);
      const [settings, rows] = await Promise.all([
        client.select<{ monthly_goal_cents: unknown }>(
          'billing_settings',
          `select=monthly_goal_cents&${company}`,
        ),
        loadAllRows<{ id: string; subtotal_cents: unknown }>(
          client,
          'invoices',
          'id,subtotal_cents',
          `${company}&status=eq.issued&issue_date=gte.${today.slice(0, 8)}01&issue_date=lte.${today}`,
        ),
      ]);
      let invoiced = 0;
      for (const row of rows ?? []) {
        if (!Number.isSafeInteger(row.subtotal_cents)) throw new Error(INVALID);
        invoiced += row.subtotal_cents as number;
      }
      const stored = settings[0]?.monthly_goal_cents;
      return { goal: typeof stored === 'number' && stored > 0 ? stored : null, invoiced };
    },
  };
}

// ---------------------------------------------------------------- all at once

export interface PrefetchFlags {
  hoursOn: boolean;
  crmOn: boolean;
  billingOn: boolean;
  fieldOn: boolean;
}

/**
 * Starts the reads the panels will ask for in this load, for the modules the
 * shell knows are on; with the company's hours settings when they are known,
 * the reads of the pay period too. A read no panel takes costs one request.
 */
export function prefetchPanels(
  reads: HomeReads,
  client: BackendClient,
  companyId: string,
  today: string,
  flags: PrefetchFlags,
  settings: HoursSettings | null,
  choice: PeriodChoice,
): void {
  const pay = settings ? periodContaining(today, settings) : null;
  const range = pay ? rangeOf(choice, today, pay) : null;
  const start = <T>(read: Read<T>) => void reads.once(read.key, read.load);
  if (flags.hoursOn && pay) start(periodPeople(client, companyId, pay.start));
  if (flags.hoursOn && flags.fieldOn) start(dayPunches(client, companyId, today));
  if (flags.crmOn) start(sourceLeads(client, companyId, today));
  if (flags.billingOn) start(monthInvoicing(client, companyId, today, 0));
  if (range && (flags.billingOn || flags.crmOn)) {
    start(
      measureTotals(
        client,
        companyId,
        flags.billingOn ? 'revenue' : 'won',
        bucketsOf(range).buckets,
      ),
    );
  }
  if (range && flags.hoursOn) start(crewHours(client, companyId, range));
}
