// Reads that more than one hours page makes.
import type { BackendClient } from '../core/api';
import { hoursSettingsOf, type HoursSettings } from './payPeriod';
import { payrollSettingsOf, type PayrollSettings } from './payroll/payrollSettings';

/** The company's hours settings; the defaults when it has none. */
export async function loadHoursSettings(
  client: BackendClient,
  companyId: string,
): Promise<HoursSettings> {
  const rows = await client.select(
    'hours_settings',
    `select=period_type,anchor_date,overtime_rule&tenant_id=eq.${companyId}&limit=1`,
  );
  return hoursSettingsOf(rows[0] ?? null);
}

/** The company's payroll service and its codes; none when nothing is stored. */
export async function loadPayrollSettings(
  client: BackendClient,
  companyId: string,
): Promise<PayrollSettings> {
  const rows = await client.select<Record<string, unknown>>(
    'hours_settings',
    `select=payroll_format,payroll_company_code,payroll_batch_id,payroll_double_time_code&tenant_id=eq.${companyId}&limit=1`,
  );
  return payrollSettingsOf(rows[0] ?? null);
}
