import { describe, expect, it } from 'vitest';
import { payrollCsvText, type PayrollFile, type PayrollRow } from '../payrollCsv';
import fixture from './fixturePeriod.json';
import adpGolden from './golden/adp-paydata.csv?raw';
import paymentEvolutionGolden from './golden/paymentevolution.csv?raw';
import { PAYROLL_FORMAT_RULES, payrollServiceFile } from './payrollFormats';
import { hundredths } from './payrollLines';
import type { PayrollFormat, PayrollSettings } from './payrollSettings';

// The fixture week's rows are what the database exports for its cells
// (backend/db/tests/hours/payroll_files.sql checks that), so these files are
// made from a real split: daily overtime, double time past 12 h, weekly
// overtime past 40 h and a person on two projects.

const rows = fixture.rows as PayrollRow[];
const codes = new Map(fixture.people.map((p) => [p.member_id, p.employee_code]));
const settings: PayrollSettings = {
  format: null,
  company_code: 'BWC',
  batch_id: 'GX0606',
  double_time_code: 'D',
};
const stored: PayrollFile = {
  period_start: '2021-06-06',
  period_end: '2021-06-12',
  created_at: '2021-06-14T16:05:41.5+00:00',
  replaces_created_at: null,
};
const make = (format: PayrollFormat, file = stored) =>
  payrollServiceFile(format, { ...settings, format }, file, rows, codes);

describe('the payroll files of the fixture week', () => {
  it.each([
    ['paymentevolution', paymentEvolutionGolden],
    ['adp_wfn', adpGolden],
  ] as const)('%s matches its golden file byte for byte', (format, golden) => {
    expect(make(format).text).toBe(golden);
  });

  it.each([
    [
      'paymentevolution',
      stored,
      'paymentevolution-timesheet-2021-06-06-to-2021-06-12-exported-2021-06-14-16-05.csv',
    ],
    [
      'paymentevolution',
      { ...stored, replaces_created_at: '2021-06-13T09:00:00+00:00' },
      'paymentevolution-timesheet-2021-06-06-to-2021-06-12-exported-2021-06-14-16-05-replaces-2021-06-13-09-00.csv',
    ],
    ['adp_wfn', stored, 'PRBWCEPI.csv'],
  ] as const)('%s names its file %#', (format, file, name) => {
    expect(make(format, file).name).toBe(name);
  });

  it('pads a two-character ADP company code in the file name only', () => {
    const file = payrollServiceFile(
      'adp_wfn',
      { ...settings, company_code: 'BW' },
      stored,
      rows,
      codes,
    );
    expect(file.name).toBe('PRBW_EPI.csv');
    expect(file.text.split('\r\n')[1]).toBe('BW,GX0606,52,24.00,6.00,D,1.00');
  });

  it('writes the number a person has now, and the stored one for rows that name nobody', () => {
    const now = new Map(codes).set('b2000000-0000-4000-8000-000000000005', '61');
    const old = rows.map(({ member_id: _, ...row }) => row);
    const fileNow = payrollServiceFile('adp_wfn', settings, stored, rows, now).text;
    const fileOld = payrollServiceFile('adp_wfn', settings, stored, old, now).text;
    expect(fileNow.split('\r\n')[1]).toMatch(/^BWC,GX0606,61,/);
    expect(fileOld.split('\r\n')[1]).toMatch(/^BWC,GX0606,52,/);
  });
});

/** Hours per person and code of the app's CSV: worker → [regular, overtime, double]. */
function csvHours(text: string): Map<string, number[]> {
  const [, ...lines] = text.trim().split('\r\n');
  const totals = new Map<string, number[]>();
  for (const line of lines) {
    // The fixture's only quoted cell is the last (the note), so the first nine split cleanly.
    const cells = line.split(',');
    const sum = totals.get(cells[3]!) ?? [0, 0, 0];
    [6, 7, 8].forEach((column, i) => (sum[i]! += hundredths(Number(cells[column] || 0))));
    totals.set(cells[3]!, sum);
  }
  return totals;
}

/** Hours per person and code of a payroll file, its numbers turned back into workers. */
function fileHours(format: PayrollFormat, text: string): Map<string, number[]> {
  const rules = PAYROLL_FORMAT_RULES[format];
  const workerOf = new Map(
    fixture.people.map((p) => [rules.numberInFile(p.employee_code), p.name] as const),
  );
  const [, ...lines] = text.trim().split('\r\n');
  const totals = new Map<string, number[]>();
  for (const cells of lines.map((line) => line.split(','))) {
    if (format === 'paymentevolution') {
      const worker = workerOf.get(cells[1]!)!;
      const sum = totals.get(worker) ?? [0, 0, 0];
      sum['ROD'.indexOf(cells[2]!)]! += hundredths(Number(cells[4]));
      totals.set(worker, sum);
    } else {
      const hours = [3, 4, 6].map((column) => hundredths(Number(cells[column] || 0)));
      expect(totals.has(workerOf.get(cells[2]!)!)).toBe(false);
      totals.set(workerOf.get(cells[2]!)!, hours);
    }
  }
  return totals;
}

describe('every payroll file against the app own CSV', () => {
  const csv = csvHours(payrollCsvText(rows));
  it.each(['paymentevolution', 'adp_wfn'] as const)(
    '%s holds the same hours per person and code',
    (format) => {
      expect(fileHours(format, make(format).text)).toEqual(csv);
    },
  );

  it('PaymentEvolution has one line per export row and code with hours', () => {
    const withHours = rows.reduce(
      (n, row) =>
        n +
        [row.regular_hours, row.overtime_hours, row.double_time_hours].filter(
          (hours) => hundredths(hours) > 0,
        ).length,
      0,
    );
    expect(make('paymentevolution').text.trim().split('\r\n')).toHaveLength(withHours + 1);
  });
});
