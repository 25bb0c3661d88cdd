// Milestones: their order, the pickers, and the checks of the milestone form
// and the budget dialog. The database holds the same limits.
import { parseDollars } from '../core/money';
import { isRealDate } from './projectRules';

export const MILESTONE_NAME_MAX = 60;

export interface Milestone {
  id: string;
  project_id: string;
  name: string;
  sort: number;
  status: string;
  start_date: string | null;
  end_date: string | null;
}

export interface MilestoneForm {
  /** Empty for a new milestone. */
  id: string;
  name: string;
  status: 'open' | 'done';
  start_date: string;
  end_date: string;
}

/** By `sort`, then by name. */
export function orderMilestones(milestones: Milestone[]): Milestone[] {
  return [...milestones].sort((a, b) => a.sort - b.sort || a.name.localeCompare(b.name));
}

/** The open milestones in order, and the chosen one even when it is done. */
export function pickerMilestones(milestones: Milestone[], chosenId: string | null): Milestone[] {
  return orderMilestones(milestones).filter((m) => m.status === 'open' || m.id === chosenId);
}

export function cleanMilestoneName(name: string): string {
  return name.replace(/\s+/g, ' ').trim();
}

/** The first problem of the form, or empty. */
export function milestoneProblem(form: MilestoneForm, others: Milestone[]): string {
  const name = cleanMilestoneName(form.name);
  if (name === '') return 'Type a name, e.g. First floor.';
  if (Array.from(name).length > MILESTONE_NAME_MAX)
    return 'The name is too long (60 characters at most).';
  const lower = name.toLowerCase();
  if (others.some((m) => m.id !== form.id && m.name.toLowerCase() === lower)) {
    return `This project already has "${name}".`;
  }
  if (
    (form.start_date && !isRealDate(form.start_date)) ||
    (form.end_date && !isRealDate(form.end_date))
  ) {
    return 'Pick real dates.';
  }
  if (form.start_date && form.end_date && form.end_date < form.start_date) {
    return 'The end date must be on or after the start date.';
  }
  return '';
}

/** The new order after moving one milestone up (-1) or down (+1); null at either end. */
export function movedOrder(milestones: Milestone[], id: string, step: -1 | 1): string[] | null {
  const ids = orderMilestones(milestones).map((m) => m.id);
  const at = ids.indexOf(id);
  const to = at + step;
  if (at < 0 || to < 0 || to >= ids.length) return null;
  [ids[at], ids[to]] = [ids[to]!, ids[at]!];
  return ids;
}

export const BUDGET_HOURS_PROBLEM = 'Budget hours: quarter hours, e.g. 120 or 120.25.';

export interface Budget {
  hours: number | null;
  cents: number | null;
  problem: string;
}

/** The budget dialog's two boxes; empty means none. */
export function parseBudget(hoursText: string, dollarsText: string): Budget {
  const compact = hoursText.replace(/[\s,]/g, '');
  let hours: number | null = null;
  if (compact !== '') {
    const value = Number(compact);
    if (!/^\d+(\.\d{1,2})?$/.test(compact) || value > 100_000 || !Number.isInteger(value * 4)) {
      return { hours: null, cents: null, problem: BUDGET_HOURS_PROBLEM };
    }
    hours = value;
  }
  const money = parseDollars(dollarsText);
  if (money.problem) return { hours: null, cents: null, problem: `Budget $: ${money.problem}` };
  return { hours, cents: money.value, problem: '' };
}

export function movedMessage(n: number, to: string): string {
  return `${n} hours ${n === 1 ? 'line' : 'lines'} moved to ${to}.`;
}
