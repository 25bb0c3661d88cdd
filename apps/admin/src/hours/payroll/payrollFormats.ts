// Each payroll service's file: what it calls a person's payroll number, the
// form that number takes, whether it pays a person's hours of the file at
// one rate, and how its file is named and written. Each layout and where it
// comes from is written down beside its writer.
//
// Two services are not here, for want of a layout they publish: QuickBooks
// Online Payroll has no file import of time activities (time reaches it
// through its API or QuickBooks Time, and the files other tools make for it
// are their importers' own), and Wagepoint's earnings import is a template
// each pay group downloads from Wagepoint, whose columns are not published
// and which leaves regular pay out.

import type { PayrollFile, PayrollRow } from '../payrollCsv';
import { adpFileName, adpPaydataText, isAdpFileNumber } from './adpPaydata';
import {
  isPaymentEvolutionNumber,
  paymentEvolutionFileName,
  paymentEvolutionNumber,
  paymentEvolutionText,
} from './paymentEvolution';
import { fileLines } from './payrollLines';
import { serviceName, type PayrollFormat, type PayrollSettings } from './payrollSettings';

export interface PayrollFormatRules {
  format: PayrollFormat;
  service: string;
  /** What the service calls the number, e.g. "employee number". */
  numberName: string;
  /** The same with its article, e.g. "an ADP file number". */
  aNumber: string;
  /** The number's form in words, e.g. "up to 6 digits". */
  numberForm: string;
  isNumber: (code: string) => boolean;
  /** The number as the file writes it, to tell two people's numbers apart. */
  numberInFile: (code: string) => string;
  /**
   * A person's hours of the whole file are one row, paid at the one rate the
   * service keeps: hours at two pay rates cannot be told apart.
   */
  oneRatePerPerson: boolean;
  /** The company codes the file needs. */
  needsCompanyCodes: boolean;
}

export const PAYROLL_FORMAT_RULES: Readonly<Record<PayrollFormat, PayrollFormatRules>> = {
  paymentevolution: {
    format: 'paymentevolution',
    service: serviceName('paymentevolution'),
    numberName: 'employee number',
    aNumber: 'a PaymentEvolution employee number',
    numberForm: 'up to 6 digits',
    isNumber: isPaymentEvolutionNumber,
    numberInFile: paymentEvolutionNumber,
    oneRatePerPerson: false,
    needsCompanyCodes: false,
  },
  adp_wfn: {
    format: 'adp_wfn',
    service: serviceName('adp_wfn'),
    numberName: 'file number',
    aNumber: 'an ADP file number',
    numberForm: 'up to 6 digits',
    isNumber: isAdpFileNumber,
    numberInFile: (code) => code,
    oneRatePerPerson: true,
    needsCompanyCodes: true,
  },
};

/** The file of a stored export in the company's format; `codes` maps member ids to their numbers now. */
export function payrollServiceFile(
  format: PayrollFormat,
  settings: PayrollSettings,
  file: PayrollFile,
  rows: readonly PayrollRow[],
  codes: ReadonlyMap<string, string>,
): { name: string; text: string } {
  const lines = fileLines(rows, codes);
  switch (format) {
    case 'paymentevolution':
      return { name: paymentEvolutionFileName(file), text: paymentEvolutionText(lines) };
    case 'adp_wfn':
      return { name: adpFileName(settings), text: adpPaydataText(lines, settings) };
  }
}
