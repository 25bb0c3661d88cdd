// The payroll export file: its columns in order, its text from the stored
// rows of an export, and its file name.

import { type CsvColumn, type CsvValue, csvText } from './csv';

export type PayrollRow = Readonly<Record<string, unknown>>;

const COLUMNS: readonly (readonly [key: string, header: string])[] = [
  ['period_start', 'Period start'],
  ['period_end', 'Period end'],
  ['employee_id', 'Employee ID'],
  ['worker', 'Worker'],
  ['date', 'Date'],
  ['project', 'Project'],
  ['regular_hours', 'Regular hours'],
  ['overtime_hours', 'Overtime hours'],
  ['double_time_hours', 'Double-time hours'],
  ['notes', 'Notes'],
];

/** A stored value as a cell: text and numbers as they are, anything else empty. */
function cellValue(value: unknown): CsvValue {
  return typeof value === 'string' || typeof value === 'number' ? value : null;
}

export const PAYROLL_COLUMNS: readonly CsvColumn<PayrollRow>[] = COLUMNS.map(([key, header]) => ({
  header,
  value: (row: PayrollRow) => cellValue(row[key]),
}));

export function payrollCsvText(rows: readonly PayrollRow[]): string {
  return csvText(PAYROLL_COLUMNS, rows);
}

/** hours-2026-01-04-to-2026-01-17-exported-2026-01-20-18-05.csv, from the export's ISO time stamp. */
export function payrollFileName(start: string, end: string, exportedAt: string): string {
  const stamp = exportedAt.slice(0, 16).replace(/[:T]/g, '-');
  return `hours-${start}-to-${end}-exported-${stamp}.csv`;
}
