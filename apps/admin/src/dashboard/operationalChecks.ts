// "Operational checks": the state of clock-ins, orientations, crew
// assignments and the pay period's end, one row each.
import { daysBetween } from '../core/dates';
import type { Route } from '../core/shell/routes';
import { monthDay } from './dateLabels';
import type { HomeSummary } from './homeSummary';

export type CheckTone = 'problem' | 'ok' | 'unknown' | 'plain';

export interface CheckRow {
  label: string;
  status: string;
  tone: CheckTone;
  link: Route | null;
}

function daysLeft(today: string, end: string): string {
  const days = daysBetween(today, end);
  if (days === null) return '';
  if (days < 0) return 'ended';
  if (days === 0) return 'today';
  return days === 1 ? '1 day' : `${days} days`;
}

export function operationalChecks(summary: HomeSummary, today: string): CheckRow[] {
  const { modules, punches, safety, people } = summary;
  const rows: CheckRow[] = [];

  if (punches) {
    const n = punches.punch_problems;
    rows.push({
      label: 'Clock-in problems',
      status: n > 0 ? `${n} to fix` : 'Clear',
      tone: n > 0 ? 'problem' : 'ok',
      link: n > 0 ? { page: 'hours', problems: true } : null,
    });
  } else {
    rows.push({
      label: 'Clock-in problems',
      status: modules.time_hours && modules.field_safety ? 'Not visible' : 'Off',
      tone: 'unknown',
      link: null,
    });
  }

  if (!safety) {
    rows.push({
      label: 'Orientations',
      status: modules.field_safety ? 'Not visible' : 'Off',
      tone: 'unknown',
      link: null,
    });
  } else if (!safety.orientation_published) {
    rows.push({
      label: 'Orientations',
      status: 'Not published',
      tone: 'problem',
      link: { page: 'library' },
    });
  } else {
    const n = safety.orientation_missing;
    rows.push({
      label: 'Orientations',
      status: n > 0 ? `${n} unsigned` : 'Signed',
      tone: n > 0 ? 'problem' : 'ok',
      link: n > 0 ? { page: 'onboarding' } : null,
    });
  }

  if (people) {
    const n = people.crew_unassigned;
    rows.push({
      label: 'Crew assignments',
      status: n > 0 ? `${n} on no project` : 'Complete',
      tone: n > 0 ? 'problem' : 'ok',
      link: n > 0 ? { page: 'crew' } : null,
    });
  } else {
    rows.push({ label: 'Crew assignments', status: 'Not visible', tone: 'unknown', link: null });
  }

  if (punches) {
    rows.push({
      label: 'Pay period ends',
      status: `${monthDay(punches.period_end)} · ${daysLeft(today, punches.period_end)}`,
      tone: 'plain',
      link: null,
    });
  }
  return rows;
}
