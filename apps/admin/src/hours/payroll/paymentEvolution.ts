// The PaymentEvolution timesheet import.
//
// Layout from PaymentEvolution's own guide, "Importing Timesheets via CSV"
// (PaymentEvolution Help Centre, https://help.paymentevolution.com/en-US/knowledgebase/article/KA-01062;
// the older copy is https://help.paymentevolution.com/hc/en-us/articles/208689446-Import-timesheets-via-CSV):
// twelve fields in this order, Shift, EmployeeID, TimeCode, CostAccount,
// TotalHours, HourRate, Total, WorkDate, WorkDateEnd, TimeIn, TimeOut,
// Authorized. EmployeeID is six numeric characters filled with zeros on the
// left; TimeCode R is regular hours, O overtime at 1.5, D double time at 2;
// TotalHours is a number; WorkDate is dd/mm/yyyy; Authorized Y means the
// record is approved. The file may be comma or tab separated.
//
// What the guide leaves open, and what this file does:
// - A first line with the twelve field names. The guide shows the fields
//   but not whether the first line names them; without it, a service that
//   expects names would take the first person's first line as the names and
//   lose it, while a names line it does not expect shows up in the import's
//   list of entries, where it is not selected.
// - One line for each export row and each of R, O and D that has hours, so
//   the lines are the export's lines; a row's other codes are left out.
// - Hours with two decimals and a point (8.00, 1.25). No rate and no amount:
//   PaymentEvolution pays each line at the employee's own rate, and pay is
//   not this app's (the rates here are for job costing).
// - Shift, CostAccount, WorkDateEnd, TimeIn and TimeOut stay empty.
// - The file name, which the guide does not set: paymentevolution-timesheet-
//   {start}-to-{end}-exported-{when}.csv, after the app's own CSV.
// - CRLF line ends and no byte-order mark.

import { csvText, type CsvColumn } from '../csv';
import type { PayrollFile } from '../payrollCsv';
import { hoursText, type FileLine } from './payrollLines';

const EMPLOYEE_NUMBER = /^\d{1,6}$/;

/** Whether a payroll ID is a PaymentEvolution employee number (written with six digits). */
export function isPaymentEvolutionNumber(code: string): boolean {
  return EMPLOYEE_NUMBER.test(code);
}

/** 000052 for 52: the number as the EmployeeID field holds it. */
export function paymentEvolutionNumber(code: string): string {
  return code.padStart(6, '0');
}

/** 2021-06-07 → 07/06/2021. */
function workDate(iso: string): string {
  const [year, month, day] = iso.split('-');
  return `${day}/${month}/${year}`;
}

interface TimesheetLine {
  line: FileLine;
  timeCode: 'R' | 'O' | 'D';
  hours: number;
}

const COLUMNS: readonly CsvColumn<TimesheetLine>[] = [
  { header: 'Shift', value: () => '' },
  { header: 'EmployeeID', value: (t) => paymentEvolutionNumber(t.line.code) },
  { header: 'TimeCode', value: (t) => t.timeCode },
  { header: 'CostAccount', value: () => '' },
  { header: 'TotalHours', value: (t) => hoursText(t.hours) },
  { header: 'HourRate', value: () => '' },
  { header: 'Total', value: () => '' },
  { header: 'WorkDate', value: (t) => workDate(t.line.date) },
  { header: 'WorkDateEnd', value: () => '' },
  { header: 'TimeIn', value: () => '' },
  { header: 'TimeOut', value: () => '' },
  { header: 'Authorized', value: () => 'Y' },
];

export function paymentEvolutionText(lines: readonly FileLine[]): string {
  const timesheet = lines.flatMap((line): TimesheetLine[] =>
    (
      [
        ['R', line.regular],
        ['O', line.overtime],
        ['D', line.doubleTime],
      ] as const
    )
      .filter(([, hours]) => hours > 0)
      .map(([timeCode, hours]) => ({ line, timeCode, hours })),
  );
  return csvText(COLUMNS, timesheet);
}

const stamp = (time: string) => time.slice(0, 16).replace(/[:T]/g, '-');

export function paymentEvolutionFileName(file: PayrollFile): string {
  const replaces = file.replaces_created_at ? `-replaces-${stamp(file.replaces_created_at)}` : '';
  return `paymentevolution-timesheet-${file.period_start}-to-${file.period_end}-exported-${stamp(file.created_at)}${replaces}.csv`;
}
