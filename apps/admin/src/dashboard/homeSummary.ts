// The home summary: what the three home functions and the two extras answer,
// checked before it enters the page. A null section is hidden from the role
// or its module is off; the module flags tell which.

export interface HomeModules {
  time_hours: boolean;
  crm: boolean;
  billing: boolean;
  field_safety: boolean;
}

export interface HomeSummary {
  modules: HomeModules;
  projects: { active: number; missing_site: number };
  people: { members_active: number; crew_unassigned: number; invites_open: number } | null;
  field: {
    reviews_pending: number;
    photos_late: number;
    flha_missing_today: number;
    /** Forms received today; added by the page after the three functions. */
    forms_today: number;
  } | null;
  crm: {
    leads_open: number;
    follow_ups_due: number;
    bids_due_soon: number;
    won_no_project: number;
  } | null;
  billing: { overdue_count: number; overdue_cents: number; unpaid_cents: number } | null;
  hours: { unapproved_count: number; unapproved_hours: number; to_export_count: number } | null;
  safety: {
    incidents_unreviewed: number;
    orientation_published: boolean;
    orientation_missing: number;
  } | null;
  /** The clock-in checks of the running pay period (the backend's `time`). */
  punches: {
    punch_problems: number;
    site_unverified: number;
    period_start: string;
    period_end: string;
  } | null;
  /** Hot permits waiting in the lead inbox; unset while that call fails. */
  hotLeads?: number;
  /** Holdbacks due for release and what they hold; unset while that call fails. */
  holdbacksDue?: { count: number; held_cents: number };
}

/** How a section stands for this person: shown, hidden from the role, or its module off. */
export type SectionState = 'shown' | 'hidden' | 'off';

export function sectionState(section: unknown, moduleOn: boolean): SectionState {
  if (section !== null && section !== undefined) return 'shown';
  return moduleOn ? 'hidden' : 'off';
}

export const UNREADABLE = 'The dashboard figures came back in a form this page cannot read.';

class Unreadable extends Error {
  constructor() {
    super(UNREADABLE);
  }
}

function record(value: unknown): Record<string, unknown> {
  if (typeof value !== 'object' || value === null || Array.isArray(value)) throw new Unreadable();
  return value as Record<string, unknown>;
}

function numberOf(value: unknown): number {
  if (typeof value !== 'number' || !Number.isFinite(value)) throw new Unreadable();
  return value;
}

function dateOf(value: unknown): string {
  if (typeof value !== 'string' || !/^\d{4}-\d{2}-\d{2}$/.test(value)) throw new Unreadable();
  return value;
}

/** The numbers of an object section, or null for a missing one. */
function section<K extends string>(value: unknown, keys: readonly K[]): Record<K, number> | null {
  if (value === null || value === undefined) return null;
  const fields = record(value);
  const out = {} as Record<K, number>;
  for (const key of keys) out[key] = numberOf(fields[key]);
  return out;
}

/**
 * The summary from the answers of `admin_home`, `admin_home_hours` and
 * `admin_home_field`; throws the sentence above when any of them has an odd
 * shape. Money is passed on as sent: the balance tile has its own check.
 */
export function summaryFrom(home: unknown, hours: unknown, field: unknown): HomeSummary {
  const main = record(home);
  const flags = record(main.modules);
  const flag = (name: string) => {
    if (typeof flags[name] !== 'boolean') throw new Unreadable();
    return flags[name] as boolean;
  };
  const projects = section(main.projects, ['active', 'missing_site'] as const);
  if (!projects) throw new Unreadable();
  const fieldAnswer = record(field);
  const safety = fieldAnswer.safety;
  const time = fieldAnswer.time;
  let safetySection: HomeSummary['safety'] = null;
  if (safety !== null && safety !== undefined) {
    const fields = record(safety);
    if (typeof fields.orientation_published !== 'boolean') throw new Unreadable();
    safetySection = {
      incidents_unreviewed: numberOf(fields.incidents_unreviewed),
      orientation_published: fields.orientation_published,
      orientation_missing: numberOf(fields.orientation_missing),
    };
  }
  let punches: HomeSummary['punches'] = null;
  if (time !== null && time !== undefined) {
    const fields = record(time);
    punches = {
      punch_problems: numberOf(fields.punch_problems),
      site_unverified: numberOf(fields.site_unverified),
      period_start: dateOf(fields.period_start),
      period_end: dateOf(fields.period_end),
    };
  }
  const fieldSection = section(main.field, [
    'reviews_pending',
    'photos_late',
    'flha_missing_today',
  ] as const);
  return {
    modules: {
      time_hours: flag('time_hours'),
      crm: flag('crm'),
      billing: flag('billing'),
      field_safety: flag('field_safety'),
    },
    projects,
    people: section(main.people, ['members_active', 'crew_unassigned', 'invites_open'] as const),
    field: fieldSection ? { ...fieldSection, forms_today: 0 } : null,
    crm: section(main.crm, [
      'leads_open',
      'follow_ups_due',
      'bids_due_soon',
      'won_no_project',
    ] as const),
    billing: section(main.billing, ['overdue_count', 'overdue_cents', 'unpaid_cents'] as const),
    hours: section(hours, ['unapproved_count', 'unapproved_hours', 'to_export_count'] as const),
    safety: safetySection,
    punches,
  };
}

/** "s" unless the count is 1. */
export function plural(count: number): string {
  return count === 1 ? '' : 's';
}
