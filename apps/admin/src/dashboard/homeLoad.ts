// One load of the home summary: the three home functions together, and the
// extras (today's forms, the hot permits, the holdbacks due) of the sections
// they answer.
import { loadHoldbacksDue } from '../billing/holdbackLedger';
import type { BackendClient } from '../core/api';
import { summaryFrom, type HomeSummary } from './homeSummary';

/** The modules the shell already knows are on: their extras go out with the functions. */
export interface ExtraHints {
  fieldOn: boolean;
  crmOn: boolean;
  billingOn?: boolean;
}

export async function loadHomeSummary(
  client: BackendClient,
  companyId: string,
  dayStart: string,
  hints: ExtraHints = { fieldOn: false, crmOn: false },
): Promise<HomeSummary> {
  const company = `tenant_id=eq.${encodeURIComponent(companyId)}`;
  const formsToday = () =>
    client.count(
      'field_records',
      `${company}&record_type=neq.punch&received_at=gte.${encodeURIComponent(dayStart)}`,
    );
  const hotLeads = () => hotPermits(client, companyId);
  // Sent early only when their section will almost surely be there; an
  // answer whose section turns out missing is dropped.
  const earlyForms = hints.fieldOn ? formsToday() : null;
  const earlyHot = hints.crmOn ? hotLeads() : null;
  const holdbacks = () => holdbacksDue(client, companyId);
  const earlyHoldbacks = hints.billingOn ? holdbacks() : null;
  earlyForms?.catch(() => undefined);

  const [home, hours, field] = await Promise.all([
    client.rpc('admin_home', { p_tenant_id: companyId, p_day_start: dayStart }),
    client.rpc('admin_home_hours', { p_tenant_id: companyId }),
    client.rpc('admin_home_field', { p_tenant_id: companyId }),
  ]);
  const summary = summaryFrom(home, hours, field);
  const [forms, hot, held] = await Promise.all([
    summary.field ? (earlyForms ?? formsToday()) : Promise.resolve(0),
    summary.crm ? (earlyHot ?? hotLeads()) : Promise.resolve(undefined),
    summary.billing ? (earlyHoldbacks ?? holdbacks()) : Promise.resolve(undefined),
  ]);
  if (summary.field) summary.field.forms_today = forms;
  if (hot !== undefined) summary.hotLeads = hot;
  if (held !== undefined) summary.holdbacksDue = held;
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

/** The holdbacks due for release and what they hold; unknown (never an error) while that call fails. */
async function holdbacksDue(
  client: BackendClient,
  companyId: string,
): Promise<{ count: number; held_cents: number } | undefined> {
  try {
    const due = await loadHoldbacksDue(client, companyId);
    return { count: due.length, held_cents: due.reduce((sum, row) => sum + row.held_cents, 0) };
  } catch {
    return undefined;
  }
}
