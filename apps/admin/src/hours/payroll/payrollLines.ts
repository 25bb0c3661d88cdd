// What every payroll file is made from: the rows of one stored export, each
// with the payroll number of its person as it is when the file is made.
// Hours are counted in hundredths, so a person's hours add up exactly.

import type { PayrollRow } from '../payrollCsv';

/** One row of a stored export, as a payroll file reads it. */
export interface FileLine {
  /** The person: the member the row names, or its number and name for rows stored before they named one. */
  person: string;
  name: string;
  /** The payroll number of the person now, or the one the row holds. */
  code: string;
  date: string;
  project: string;
  regular: number;
  overtime: number;
  doubleTime: number;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** Hours of a stored row in hundredths; anything but a number counts 0. */
export function hundredths(value: unknown): number {
  return typeof value === 'number' && Number.isFinite(value) ? Math.round(value * 100) : 0;
}

/** 8.00, 0.25, 12.50: hundredths as hours with two decimals and a point. */
export function hoursText(hundredthsOfHours: number): string {
  const whole = Math.floor(hundredthsOfHours / 100);
  return `${whole}.${String(hundredthsOfHours - whole * 100).padStart(2, '0')}`;
}

/** The rows of an export as file lines, numbers from `codes` (member id → number) where known. */
export function fileLines(
  rows: readonly PayrollRow[],
  codes: ReadonlyMap<string, string>,
): FileLine[] {
  return rows.map((row) => {
    const member = text(row.member_id);
    const stored = text(row.employee_id);
    const now = member ? codes.get(member) : undefined;
    return {
      person: member || `${stored}\n${text(row.worker)}`,
      name: text(row.worker),
      code: now ?? stored,
      date: text(row.date),
      project: text(row.project),
      regular: hundredths(row.regular_hours),
      overtime: hundredths(row.overtime_hours),
      doubleTime: hundredths(row.double_time_hours),
    };
  });
}

/** A person's hours of a file, in the order people first appear. */
export interface PersonTotals {
  person: string;
  name: string;
  code: string;
  lines: number;
  regular: number;
  overtime: number;
  doubleTime: number;
}

export function totalsByPerson(lines: readonly FileLine[]): PersonTotals[] {
  const totals = new Map<string, PersonTotals>();
  for (const line of lines) {
    const total = totals.get(line.person) ?? {
      person: line.person,
      name: line.name,
      code: line.code,
      lines: 0,
      regular: 0,
      overtime: 0,
      doubleTime: 0,
    };
    total.lines += 1;
    total.regular += line.regular;
    total.overtime += line.overtime;
    total.doubleTime += line.doubleTime;
    totals.set(line.person, total);
  }
  return [...totals.values()];
}
