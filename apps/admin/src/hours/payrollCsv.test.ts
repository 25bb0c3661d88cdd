import { describe, expect, it } from 'vitest';
import { correctionLine, payrollCsvText, payrollFileName } from './payrollCsv';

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

  const file = (created_at: string, replaces_created_at: string | null = null) => ({
    period_start: '2026-01-04',
    period_end: '2026-01-17',
    created_at,
    replaces_created_at,
  });

  it.each([
    [
      file('2026-01-20T18:05:33.123456+00:00'),
      'hours-2026-01-04-to-2026-01-17-exported-2026-01-20-18-05.csv',
    ],
    [
      file('2026-01-20T18:05:00.000Z'),
      'hours-2026-01-04-to-2026-01-17-exported-2026-01-20-18-05.csv',
    ],
    [
      file('2026-01-27T09:30:00Z', '2026-01-20T18:05:33+00:00'),
      'hours-2026-01-04-to-2026-01-17-exported-2026-01-27-09-30-replaces-2026-01-20-18-05.csv',
    ],
  ])('names an export of %j', (given, name) => {
    expect(payrollFileName(given)).toBe(name);
  });

  it('starts a correction with the line that names the file it replaces', () => {
    const correction = file('2026-01-27T09:30:00Z', '2026-01-20T18:05:33+00:00');
    expect(payrollCsvText([], correctionLine(correction))).toBe(
      'Correction: replaces the file of this pay period exported 2026-01-20 18:05. ' +
        `It holds the whole pay period again.\r\n${header}`,
    );
    expect(correctionLine(file('2026-01-20T18:05:00Z'))).toBe('');
  });
});
