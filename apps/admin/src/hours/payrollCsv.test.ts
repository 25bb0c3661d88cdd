import { describe, expect, it } from 'vitest';
import { payrollCsvText, payrollFileName } from './payrollCsv';

describe('the payroll file', () => {
  const header =
    'Period start,Period end,Employee ID,Worker,Date,Project,Regular hours,Overtime hours,Double-time hours,Notes\r\n';

  it('writes the stored rows in column order, whatever order their keys come in', () => {
    const rows = [
      {
        notes: 'Rain, "heavy"',
        worker: '=Ana Silva',
        date: '2026-11-10',
        project: 'Harbourview Duplex',
        period_end: '2026-11-21',
        employee_id: '',
        period_start: '2026-11-08',
        overtime_hours: 4,
        regular_hours: 8,
        double_time_hours: 0.25,
      },
      {
        period_start: '2026-11-08',
        worker: 'Ben Okafor',
        regular_hours: 7.5,
        notes: null,
        extra: 'x',
      },
    ];
    expect(payrollCsvText(rows)).toBe(
      `${header}2026-11-08,2026-11-21,,'=Ana Silva,2026-11-10,Harbourview Duplex,8,4,0.25,"Rain, ""heavy"""\r\n` +
        '2026-11-08,,,Ben Okafor,,,7.5,,,\r\n',
    );
  });

  it('is the header alone for no rows', () => {
    expect(payrollCsvText([])).toBe(header);
  });

  it.each([
    [
      '2026-01-20T18:05:33.123456+00:00',
      'hours-2026-01-04-to-2026-01-17-exported-2026-01-20-18-05.csv',
    ],
    ['2026-01-20T18:05:00.000Z', 'hours-2026-01-04-to-2026-01-17-exported-2026-01-20-18-05.csv'],
  ])('names an export of %s', (stamp, name) => {
    expect(payrollFileName('2026-01-04', '2026-01-17', stamp)).toBe(name);
  });
});
