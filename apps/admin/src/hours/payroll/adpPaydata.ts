// The ADP Workforce Now paydata import.
//
// Layout from ADP's own description of the paydata import, "Automated
// Paydata Integration for ADP Workforce Now®" (ADP Marketplace,
// https://apps.adp.com/en-US/apps/372723/automated-paydata-integration-for-adp-workforce-now/features):
// a header-based .csv file of a paydata batch, Co Code in the first
// position, Batch ID in the second and File # in the third, then the
// regular hours, O/T hours, and the Hours 3 code and amount for other hours.
// ADP's full guide ("ADP Workforce Now® Importing Paydata") is ADP's
// confidential material for its clients (only copies others posted are
// found), so the rest comes from the import specifications that time
// systems publish for ADP, written with ADP (SuccessWare21's "ADP Payroll Export File Spec",
// http://services.successware21.com/Updates/Successware21/whatsnew/191x/Payroll%20ADP%20Export%20Spec.htm;
// isolved's "ADP Summary Export", https://time.myisolved.com/timeforceii/Help/ta_procedures/close_pay_period/ta_procedures_close_export_specific_adp.htm;
// Time Portal's "ADP Workforce Now Payroll Export", https://support.timeportal.io/hc/en-us/articles/23838801956887):
// the column names Co Code, Batch ID, File #, Reg Hours, O/T Hours, Hours 3
// Code and Hours 3 Amount; Co Code three letters or digits; File # up to six
// digits; an hours code one letter or a number from 0 to 79 but 40, 50, 60
// and 61; hours with two decimals; a person may have more than one row; and
// the file named PRcccEPI.csv, ccc the company code (a two-character code
// padded with "_").
//
// What the sources leave open, and what this file does:
// - One row per person for the pay period, their hours added up: a paydata
//   batch pays hours, not days, and one row is what ADP shows per employee.
//   So a person paid two rates in the period cannot be told apart here, and
//   the check before the file refuses that (ADP would pay one rate).
// - Double time goes in Hours 3 with the company's own hours code for it
//   (a setting: ADP companies name their own codes); both stay empty for a
//   person without double time, and so do Reg Hours and O/T Hours at zero.
// - No rate, no earnings and no department: ADP pays at the rates it keeps.
// - CRLF line ends and no byte-order mark.

import { csvText, type CsvColumn } from '../csv';
import type { PayrollSettings } from './payrollSettings';
import { hoursText, totalsByPerson, type FileLine, type PersonTotals } from './payrollLines';

const FILE_NUMBER = /^\d{1,6}$/;

/** Whether a payroll ID is an ADP file number. */
export function isAdpFileNumber(code: string): boolean {
  return FILE_NUMBER.test(code);
}

const amount = (hundredths: number) => (hundredths > 0 ? hoursText(hundredths) : '');

function columns(settings: PayrollSettings): CsvColumn<PersonTotals>[] {
  return [
    { header: 'Co Code', value: () => settings.company_code },
    { header: 'Batch ID', value: () => settings.batch_id },
    { header: 'File #', value: (p) => p.code },
    { header: 'Reg Hours', value: (p) => amount(p.regular) },
    { header: 'O/T Hours', value: (p) => amount(p.overtime) },
    { header: 'Hours 3 Code', value: (p) => (p.doubleTime > 0 ? settings.double_time_code : '') },
    { header: 'Hours 3 Amount', value: (p) => amount(p.doubleTime) },
  ];
}

export function adpPaydataText(lines: readonly FileLine[], settings: PayrollSettings): string {
  return csvText(columns(settings), totalsByPerson(lines));
}

/** PRcccEPI.csv, the name ADP's import looks for. */
export function adpFileName(settings: PayrollSettings): string {
  return `PR${settings.company_code.padEnd(3, '_')}EPI.csv`;
}
