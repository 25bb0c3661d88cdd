// One load of the home summary: the three home functions together, then the
// two extras (today's forms, the hot permits) together.
import type { BackendClient } from '../core/api';
import { summaryFrom, type HomeSummary } from './homeSummary';

export async function loadHomeSummary(
  client: BackendClient,
  companyId: string,
  dayStart: string,
): Promise<HomeSummary> {
  const [home, hours, field] = await Promise.all([
    client.rpc('admin_home', { p_tenant_id: companyId, p_day_start: dayStart }),
    client.rpc('admin_home_hours', { p_tenant_id: companyId }),
    client.rpc('admin_home_field', { p_tenant_id: companyId }),
  ]);
  const summary = summaryFrom(home, hours, field);
  const company = `tenant_id=eq.${encodeURIComponent(companyId)}`;
  const [formsToday, hotLeads] = await Promise.all([
    summary.field
      ? client.count(
          'field_records',
          `${company}&record_type=neq.punch&received_at=gte.${encodeURIComponent(dayStart)}`,
        )
      : Promise.resolve(0),
    summary.crm ? hotPermits(client, companyId) : Promise.resolve(undefined),
  ]);
  if (summary.field) summary.field.forms_today = formsToday;
  if (hotLeads !== undefined) summary.hotLeads = hotLeads;
  return summary;
}

/** The hot permits waiting in the inbox; unknown (never an error) while that call fails. */
async function hotPermits(client: BackendClient, companyId: string): Promise<number | undefined> {
  try {
    const answer = await client.rpc<{ total?: unknown }>('crm_permit_inbox', {
      p_tenant_id: companyId,
      p_state: 'inbox',
      p_tier: 'hot',
      p_city: null,
      p_limit: 1,
      p_offset: 0,
    });
    const total = answer?.total;
    return typeof total === 'number' && Number.isInteger(total) && total >= 0 ? total : undefined;
  } catch {
    return undefined;
  }
}
