// The company's payroll service and the codes it needs, as Hours settings
// keeps them. The database checks the same forms with the same sentences.

export type PayrollFormat = 'paymentevolution' | 'adp_wfn';

export interface PayrollSettings {
  format: PayrollFormat | null;
  company_code: string;
  batch_id: string;
  double_time_code: string;
}

export const NO_PAYROLL_SETTINGS: PayrollSettings = {
  format: null,
  company_code: '',
  batch_id: '',
  double_time_code: '',
};

export const PAYROLL_FORMATS: readonly { value: PayrollFormat; label: string; service: string }[] =
  [
    {
      value: 'paymentevolution',
      label: 'PaymentEvolution (timesheet import)',
      service: 'PaymentEvolution',
    },
    { value: 'adp_wfn', label: 'ADP Workforce Now (paydata import)', service: 'ADP' },
  ];

/** The service's short name, e.g. "PaymentEvolution" or "ADP". */
export function serviceName(format: PayrollFormat): string {
  return PAYROLL_FORMATS.find((f) => f.value === format)?.service ?? format;
}

const text = (value: unknown) => (typeof value === 'string' ? value : '');

/** The stored settings columns of hours_settings; nothing stored means no payroll file. */
export function payrollSettingsOf(
  row: Record<string, unknown> | null | undefined,
): PayrollSettings {
  const format = PAYROLL_FORMATS.find((f) => f.value === row?.payroll_format)?.value ?? null;
  return {
    format,
    company_code: text(row?.payroll_company_code),
    batch_id: text(row?.payroll_batch_id),
    double_time_code: text(row?.payroll_double_time_code),
  };
}

export const PAYROLL_SETTINGS_PROBLEMS = {
  companyCode: 'ADP company code: 2 or 3 capital letters or digits.',
  batchId: 'ADP batch ID: up to 25 letters or digits.',
  hoursCode: 'ADP hours code: one capital letter, or a number from 0 to 79 but 40, 50, 60 and 61.',
} as const;

/** An ADP hours code: one letter, or 0 to 79 but the four ADP keeps. */
export function isAdpHoursCode(code: string): boolean {
  return /^([A-Z]|[0-9]|[1-7][0-9])$/.test(code) && !['40', '50', '60', '61'].includes(code);
}

/** The first problem of typed settings (trimmed); empty when they can be saved. Empty codes are allowed. */
export function payrollSettingsProblem(settings: PayrollSettings): string {
  const company = settings.company_code.trim();
  const batch = settings.batch_id.trim();
  const double = settings.double_time_code.trim();
  if (company !== '' && !/^[A-Z0-9]{2,3}$/.test(company))
    return PAYROLL_SETTINGS_PROBLEMS.companyCode;
  if (batch !== '' && !/^[A-Za-z0-9]{1,25}$/.test(batch)) return PAYROLL_SETTINGS_PROBLEMS.batchId;
  if (double !== '' && !isAdpHoursCode(double)) return PAYROLL_SETTINGS_PROBLEMS.hoursCode;
  return '';
}

/** What hours_save_payroll_settings takes. */
export function payrollSettingsArgument(settings: PayrollSettings): Record<string, string> {
  return {
    payroll_format: settings.format ?? '',
    payroll_company_code: settings.company_code.trim(),
    payroll_batch_id: settings.batch_id.trim(),
    payroll_double_time_code: settings.double_time_code.trim(),
  };
}
