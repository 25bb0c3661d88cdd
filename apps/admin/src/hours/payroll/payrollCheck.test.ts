import { describe, expect, it } from 'vitest';
import type { PayrollRow } from '../payrollCsv';
import {
  payrollProblems,
  peopleOfRows,
  readPayrollPeople,
  type CheckedPerson,
  type PayrollPersonFacts,
} from './payrollCheck';
import { PAYROLL_FORMAT_RULES } from './payrollFormats';
import { NO_PAYROLL_SETTINGS, type PayrollFormat, type PayrollSettings } from './payrollSettings';

const person = (over: Partial<CheckedPerson>): CheckedPerson => ({
  name: 'Ana Silva',
  code: '100101',
  waiting: 0,
  lines: 4,
  hasDoubleTime: false,
  rateChangeFrom: null,
  ...over,
});
const adp: PayrollSettings = {
  format: 'adp_wfn',
  company_code: 'ARB',
  batch_id: 'GX01',
  double_time_code: 'D',
};
const dayLabel = (iso: string) => `day ${iso}`;
const check = (format: PayrollFormat, people: CheckedPerson[], settings = adp) =>
  payrollProblems(PAYROLL_FORMAT_RULES[format], settings, people, dayLabel);

describe('the check before a payroll file', () => {
  it.each<[string, PayrollFormat, CheckedPerson[], PayrollSettings, string[]]>([
    [
      'everyone ready',
      'paymentevolution',
      [person({}), person({ name: 'Bo', code: '7' })],
      adp,
      [],
    ],
    [
      'lines not approved yet, counted by person',
      'paymentevolution',
      [person({ waiting: 1 }), person({ name: 'Bo Chen', code: '2', waiting: 3, lines: 0 })],
      adp,
      ['Ana Silva has 1 line not approved yet.', 'Bo Chen has 3 lines not approved yet.'],
    ],
    [
      'no employee ID',
      'paymentevolution',
      [person({ code: '' })],
      adp,
      [
        'Ana Silva has no employee ID: PaymentEvolution needs their employee number (Hours settings).',
      ],
    ],
    [
      'a number in the wrong form, in each format',
      'paymentevolution',
      [person({ code: 'ARB-101' }), person({ name: 'Bo', code: '1234567' })],
      adp,
      [
        "Ana Silva's employee ID ARB-101 is not a PaymentEvolution employee number: up to 6 digits.",
        "Bo's employee ID 1234567 is not a PaymentEvolution employee number: up to 6 digits.",
      ],
    ],
    [
      'an ADP file number in the wrong form',
      'adp_wfn',
      [person({ code: 'EMP-1' })],
      adp,
      ["Ana Silva's employee ID EMP-1 is not an ADP file number: up to 6 digits."],
    ],
    [
      'two people one number once padded',
      'paymentevolution',
      [person({ code: '52' }), person({ name: 'Bo Chen', code: '000052' })],
      adp,
      ['Bo Chen has the same PaymentEvolution employee number as Ana Silva (000052).'],
    ],
    [
      'two ADP file numbers that differ only in leading zeros',
      'adp_wfn',
      [person({ code: '52' }), person({ name: 'Bo Chen', code: '000052' })],
      adp,
      ['Bo Chen has the same ADP file number as Ana Silva (000052).'],
    ],
    [
      'two pay rates where the format pays one rate per person',
      'adp_wfn',
      [person({ rateChangeFrom: '2026-01-01' })],
      adp,
      [
        "Ana Silva has hours at two pay rates in this pay period (a new rate from day 2026-01-01); ADP pays a person's hours of the file at one rate, so enter this period in ADP by hand.",
      ],
    ],
    [
      'two pay rates where each line has its day',
      'paymentevolution',
      [person({ rateChangeFrom: '2026-01-01' })],
      adp,
      [],
    ],
    [
      "ADP's company codes not set, and no code for double time in the file",
      'adp_wfn',
      [person({ hasDoubleTime: true })],
      { ...NO_PAYROLL_SETTINGS, format: 'adp_wfn' },
      [
        'Type the ADP company code (Co Code) under Hours settings.',
        'Type the ADP batch ID under Hours settings.',
        'Type the ADP hours code for double time under Hours settings: this file has double-time hours.',
      ],
    ],
    [
      'no double-time code needed without double time',
      'adp_wfn',
      [person({})],
      { ...adp, double_time_code: '' },
      [],
    ],
    [
      'a person with nothing in the file but waiting lines needs no number',
      'adp_wfn',
      [person({ code: '', waiting: 2, lines: 0 })],
      adp,
      ['Ana Silva has 2 lines not approved yet.'],
    ],
  ])('%s', (_, format, people, settings, expected) => {
    expect(check(format, people, settings)).toEqual(expected);
  });
});

describe('the people the check reads', () => {
  const facts: PayrollPersonFacts[] = [
    {
      member_id: 'm1',
      name: 'Ana Silva',
      employee_code: '100101',
      waiting: 0,
      lines: 2,
      double_time: 1,
      rate_change_from: '2026-01-01',
    },
  ];
  const row = (over: PayrollRow): PayrollRow => ({
    worker: 'Ana Silva',
    employee_id: '',
    regular_hours: 8,
    overtime_hours: 0,
    double_time_hours: 0,
    ...over,
  });

  it('takes a stored export by the person each row names, with their number now', () => {
    const rows = [
      row({ member_id: 'm1', double_time_hours: 1 }),
      row({ member_id: 'm1' }),
      row({ worker: 'Old Row', employee_id: 'X-9' }),
    ];
    expect(peopleOfRows(rows, facts)).toEqual([
      {
        name: 'Ana Silva',
        code: '100101',
        waiting: 0,
        lines: 2,
        hasDoubleTime: true,
        rateChangeFrom: '2026-01-01',
      },
      {
        name: 'Old Row',
        code: 'X-9',
        waiting: 0,
        lines: 1,
        hasDoubleTime: false,
        rateChangeFrom: null,
      },
    ]);
  });

  it('refuses an answer that is not the people list', () => {
    expect(() => readPayrollPeople({ people: [{ name: 'no id' }] })).toThrow(
      'The payroll check got an unexpected answer.',
    );
    expect(() => readPayrollPeople(null)).toThrow();
    expect(readPayrollPeople({ people: [{ member_id: 'm1', rate_change_from: 'soon' }] })).toEqual([
      {
        member_id: 'm1',
        name: '',
        employee_code: '',
        waiting: 0,
        lines: 0,
        double_time: 0,
        rate_change_from: null,
      },
    ]);
  });
});
