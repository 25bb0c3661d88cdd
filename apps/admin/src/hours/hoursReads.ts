// Reads that more than one hours page makes.
import type { BackendClient } from '../core/api';
import { hoursSettingsOf, type HoursSettings } from './payPeriod';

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
