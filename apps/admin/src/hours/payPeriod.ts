// The company's hours settings and the pay-period rule that every hours page,
// the settings page and the dashboard share. The database has the same rule
// (app.pay_period), so a period means the same days on both sides.

export type PeriodType = 'weekly' | 'biweekly' | 'semimonthly' | 'monthly';
export type OvertimeRule = 'bc' | 'none';

export interface HoursSettings {
  period_type: PeriodType;
  anchor_date: string;
  overtime_rule: OvertimeRule;
}

export interface PayPeriod {
  start: string;
  end: string;
}

export const DEFAULT_HOURS_SETTINGS: HoursSettings = {
  period_type: 'biweekly',
  anchor_date: '2026-01-04',
  overtime_rule: 'bc',
};

export const PERIOD_TYPES: readonly { value: PeriodType; label: string }[] = [
  { value: 'weekly', label: 'Weekly' },
  { value: 'biweekly', label: 'Bi-weekly (every 2 weeks)' },
  { value: 'semimonthly', label: 'Semi-monthly (1st–15th, 16th–end)' },
  { value: 'monthly', label: 'Monthly' },
];

export const OVERTIME_RULES: readonly { value: OvertimeRule; label: string }[] = [
  {
    value: 'bc',
    label: 'BC rules: over 8 h a day or 40 h a week = overtime, over 12 h a day = double time',
  },
  { value: 'none', label: 'No split: total hours only (your payroll works out overtime)' },
];

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const DAY_MS = 86_400_000;

/** Midnight UTC of a real calendar date, or null. */
function dayNumber(date: string): number | null {
  const match = ISO_DATE.exec(date);
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const time = Date.UTC(year, month - 1, day);
  const check = new Date(time);
  if (
    check.getUTCFullYear() !== year ||
    check.getUTCMonth() !== month - 1 ||
    check.getUTCDate() !== day
  ) {
    return null;
  }
  return time / DAY_MS;
}

function isoOf(days: number): string {
  return new Date(days * DAY_MS).toISOString().slice(0, 10);
}

/** The date `days` calendar days after `date` (before, when negative); the text itself when it is no date. */
export function addDays(date: string, days: number): string {
  const start = dayNumber(date);
  return start === null ? date : isoOf(start + days);
}

function monthEnd(year: number, month: number): number {
  return new Date(Date.UTC(year, month, 0)).getUTCDate();
}

/**
 * The pay period that holds a day, or null when the day (or, for weekly and
 * bi-weekly periods, the first day of the settings) is no real date.
 */
export function periodContaining(day: string, settings: HoursSettings): PayPeriod | null {
  const d = dayNumber(day);
  if (d === null) return null;
  const [year, month, date] = day.split('-').map(Number) as [number, number, number];
  const pad = (n: number) => String(n).padStart(2, '0');
  const monthText = `${year}-${pad(month)}`;
  switch (settings.period_type) {
    case 'weekly':
    case 'biweekly': {
      const anchor = dayNumber(settings.anchor_date);
      if (anchor === null) return null;
      const length = settings.period_type === 'weekly' ? 7 : 14;
      const start = anchor + length * Math.floor((d - anchor) / length);
      return { start: isoOf(start), end: isoOf(start + length - 1) };
    }
    case 'semimonthly':
      return date <= 15
        ? { start: `${monthText}-01`, end: `${monthText}-15` }
        : { start: `${monthText}-16`, end: `${monthText}-${pad(monthEnd(year, month))}` };
    case 'monthly':
      return { start: `${monthText}-01`, end: `${monthText}-${pad(monthEnd(year, month))}` };
  }
}

export function nextPeriod(period: PayPeriod, settings: HoursSettings): PayPeriod | null {
  return periodContaining(addDays(period.end, 1), settings);
}

export function previousPeriod(period: PayPeriod, settings: HoursSettings): PayPeriod | null {
  return periodContaining(addDays(period.start, -1), settings);
}

function isPeriodType(value: unknown): value is PeriodType {
  return PERIOD_TYPES.some((type) => type.value === value);
}

function isOvertimeRule(value: unknown): value is OvertimeRule {
  return OVERTIME_RULES.some((rule) => rule.value === value);
}

/**
 * The settings of a backend row: the defaults without a row, and the
 * default of each field that the row holds in a form the page does not know.
 */
export function hoursSettingsOf(row: unknown): HoursSettings {
  if (typeof row !== 'object' || row === null) return { ...DEFAULT_HOURS_SETTINGS };
  const fields = row as Record<string, unknown>;
  return {
    period_type: isPeriodType(fields.period_type)
      ? fields.period_type
      : DEFAULT_HOURS_SETTINGS.period_type,
    anchor_date:
      typeof fields.anchor_date === 'string' && dayNumber(fields.anchor_date) !== null
        ? fields.anchor_date
        : DEFAULT_HOURS_SETTINGS.anchor_date,
    overtime_rule: isOvertimeRule(fields.overtime_rule)
      ? fields.overtime_rule
      : DEFAULT_HOURS_SETTINGS.overtime_rule,
  };
}
