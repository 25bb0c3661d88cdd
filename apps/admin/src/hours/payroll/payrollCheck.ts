// The check before each payroll file: every problem that would make the
// service refuse the file, or pay it wrong, in one sentence each, by person.
// A file is made only when the list is empty.

import type { PayrollRow } from '../payrollCsv';
import type { PayrollFormatRules } from './payrollFormats';
import { fileLines, totalsByPerson } from './payrollLines';
import type { PayrollSettings } from './payrollSettings';

/** A person of the file as hours_payroll_people answers. */
export interface PayrollPersonFacts {
  member_id: string;
  name: string;
  employee_code: string;
  waiting: number;
  lines: number;
  double_time: number;
  rate_change_from: string | null;
}

/** A person as the check sees them. */
export interface CheckedPerson {
  name: string;
  code: string;
  waiting: number;
  lines: number;
  hasDoubleTime: boolean;
  rateChangeFrom: string | null;
}

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;

/** The people of a hours_payroll_people answer; anything else is refused. */
export function readPayrollPeople(answer: unknown): PayrollPersonFacts[] {
  const people = (answer as { people?: unknown } | null)?.people;
  if (!Array.isArray(people)) throw new Error('The payroll check got an unexpected answer.');
  return people.map((value) => {
    const p = value as Record<string, unknown>;
    const count = (v: unknown) => (typeof v === 'number' && Number.isFinite(v) ? v : 0);
    if (typeof p.member_id !== 'string')
      throw new Error('The payroll check got an unexpected answer.');
    return {
      member_id: p.member_id,
      name: typeof p.name === 'string' ? p.name : '',
      employee_code: typeof p.employee_code === 'string' ? p.employee_code : '',
      waiting: count(p.waiting),
      lines: count(p.lines),
      double_time: count(p.double_time),
      rate_change_from:
        typeof p.rate_change_from === 'string' && ISO_DATE.test(p.rate_change_from)
          ? p.rate_change_from
          : null,
    };
  });
}

/** The people of the next export, before it is made. */
export function peopleOfFacts(facts: readonly PayrollPersonFacts[]): CheckedPerson[] {
  return facts.map((p) => ({
    name: p.name,
    code: p.employee_code,
    waiting: p.waiting,
    lines: p.lines,
    hasDoubleTime: p.double_time > 0,
    rateChangeFrom: p.rate_change_from,
  }));
}

/** The member ids of a file's people and their numbers now. */
export function codesOf(facts: readonly PayrollPersonFacts[]): Map<string, string> {
  return new Map(facts.map((p) => [p.member_id, p.employee_code]));
}

/** The people of a stored export, as its file would hold them. */
export function peopleOfRows(
  rows: readonly PayrollRow[],
  facts: readonly PayrollPersonFacts[],
): CheckedPerson[] {
  const byMember = new Map(facts.map((p) => [p.member_id, p]));
  return totalsByPerson(fileLines(rows, codesOf(facts))).map((t) => ({
    name: t.name,
    code: t.code,
    waiting: 0,
    lines: t.lines,
    hasDoubleTime: t.doubleTime > 0,
    rateChangeFrom: byMember.get(t.person)?.rate_change_from ?? null,
  }));
}

const lines = (n: number) => `${n} line${n === 1 ? '' : 's'}`;

/**
 * Every problem of a file in a format, the company's first, then each
 * person's in the file's order. `dayLabel` shows a day as the pages do.
 */
export function payrollProblems(
  rules: PayrollFormatRules,
  settings: PayrollSettings,
  people: readonly CheckedPerson[],
  dayLabel: (isoDate: string) => string,
): string[] {
  const problems: string[] = [];
  const { service, numberName, numberForm } = rules;
  if (rules.needsCompanyCodes) {
    if (settings.company_code === '')
      problems.push(`Type the ${service} company code (Co Code) under Hours settings.`);
    if (settings.batch_id === '')
      problems.push(`Type the ${service} batch ID under Hours settings.`);
    if (settings.double_time_code === '' && people.some((p) => p.hasDoubleTime && p.lines > 0))
      problems.push(
        `Type the ${service} hours code for double time under Hours settings: this file has double-time hours.`,
      );
  }
  const numbersSeen = new Map<string, string>();
  for (const person of people) {
    const name = person.name || 'Person';
    if (person.waiting > 0) problems.push(`${name} has ${lines(person.waiting)} not approved yet.`);
    if (person.lines === 0) continue;
    if (person.code === '') {
      problems.push(
        `${name} has no employee ID: ${service} needs their ${numberName} (Hours settings).`,
      );
    } else if (!rules.isNumber(person.code)) {
      problems.push(`${name}'s employee ID ${person.code} is not ${rules.aNumber}: ${numberForm}.`);
    } else {
      // Numbers are digits: 52 and 000052 are one person to the service.
      const inFile = rules.numberInFile(person.code);
      const key = inFile.replace(/^0+(?=\d)/, '');
      const other = numbersSeen.get(key);
      if (other !== undefined)
        problems.push(`${name} has the same ${service} ${numberName} as ${other} (${inFile}).`);
      else numbersSeen.set(key, name);
    }
    if (rules.oneRatePerPerson && person.rateChangeFrom)
      problems.push(
        `${name} has hours at two pay rates in this pay period (a new rate from ${dayLabel(person.rateChangeFrom)}); ${service} pays a person's hours of the file at one rate, so enter this period in ${service} by hand.`,
      );
  }
  return problems;
}
