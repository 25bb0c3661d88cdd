// The payroll export file: its columns in order, its text from the stored
// rows of an export, and its file name.

import { type CsvColumn, type CsvValue, csvCell, csvText } from './csv';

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

/** What names one stored export's file. */
export interface PayrollFile {
  period_start: string;
  period_end: string;
  created_at: string;
  /** When the export this one corrects was made; null for a first export. */
  replaces_created_at: string | null;
}

/** 2026-01-20-18-05, from an ISO time stamp. */
function stampOf(time: string): string {
  return time.slice(0, 16).replace(/[:T]/g, '-');
}

/**
 * The first line of a correction: it names the earlier file it replaces, so
 * the payroll person replaces that file's hours instead of adding to them.
 */
export function correctionLine(file: PayrollFile): string {
  if (!file.replaces_created_at) return '';
  const when = file.replaces_created_at.slice(0, 16).replace('T', ' ');
  return `Correction: replaces the file of this pay period exported ${when}. It holds the whole pay period again.`;
}

/** The file's text; a correction starts with the line that says what it replaces. */
export function payrollCsvText(rows: readonly PayrollRow[], firstLine = ''): string {
  const text = csvText(PAYROLL_COLUMNS, rows);
  return firstLine ? `${csvCell(firstLine)}\r\n${text}` : text;
}

/**
 * hours-2026-01-04-to-2026-01-17-exported-2026-01-20-18-05.csv, from the
 * export's ISO time stamp; a correction adds "-replaces-" and the stamp of
 * the export it replaces.
 */
export function payrollFileName(file: PayrollFile): string {
  const replaces = file.replaces_created_at ? `-replaces-${stampOf(file.replaces_created_at)}` : '';
  return `hours-${file.period_start}-to-${file.period_end}-exported-${stampOf(file.created_at)}${replaces}.csv`;
}
