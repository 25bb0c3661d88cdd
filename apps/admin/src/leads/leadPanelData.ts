// The reads under the lead form: the saved lead with its sales details and
// permit copy, and its timeline.
import type { BackendClient } from '../core/api';
import { readAddress } from '../core/address';
import type { PanelLead } from '../core/shell/leadPanels';
import { textOrNull } from './leadRules';
import type { SalesRow } from './salesRules';

export const PANEL_COLUMNS =
  'id,name,customer_id,site_address,address_parts,project_id,permit_snapshot,next_action,probability_pct,bid_cents,lost_reason,first_contact_at,status,contact_name,contact_email,contact_phone';

export const ACTIVITY_COLUMNS = 'id,kind,body,outcome,at,by_member_id,email_id';

export type PanelLeadRow = PanelLead & SalesRow;

export interface Activity {
  id: string;
  kind: string;
  body: string | null;
  outcome: string | null;
  at: string;
  by_member_id: string | null;
}

const wholeOrNull = (value: unknown): number | null =>
  typeof value === 'number' && Number.isSafeInteger(value) ? value : null;

export function readPanelLead(value: unknown): PanelLeadRow | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.id !== 'string' || typeof row.name !== 'string') return null;
  const snapshot = row.permit_snapshot;
  return {
    id: row.id,
    name: row.name,
    status: textOrNull(row.status) ?? '',
    customer_id: textOrNull(row.customer_id),
    site_address: textOrNull(row.site_address),
    address_parts: readAddress(row.address_parts),
    contact_name: textOrNull(row.contact_name),
    contact_email: textOrNull(row.contact_email),
    contact_phone: textOrNull(row.contact_phone),
    permit_snapshot:
      snapshot && typeof snapshot === 'object' && !Array.isArray(snapshot)
        ? (snapshot as Record<string, unknown>)
        : null,
    first_contact_at: textOrNull(row.first_contact_at),
    project_id: textOrNull(row.project_id),
    next_action: textOrNull(row.next_action),
    probability_pct: wholeOrNull(row.probability_pct),
    bid_cents: wholeOrNull(row.bid_cents),
    lost_reason: textOrNull(row.lost_reason),
  };
}

export function readActivity(value: unknown): Activity | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.id !== 'string' || typeof row.kind !== 'string' || typeof row.at !== 'string') {
    return null;
  }
  return {
    id: row.id,
    kind: row.kind,
    body: textOrNull(row.body),
    outcome: textOrNull(row.outcome),
    at: row.at,
    by_member_id: textOrNull(row.by_member_id),
  };
}

export interface PanelData {
  lead: PanelLeadRow | null;
  activities: Activity[];
}

export async function loadPanelData(
  client: BackendClient,
  companyId: string,
  leadId: string,
): Promise<PanelData> {
  const company = encodeURIComponent(companyId);
  const lead = encodeURIComponent(leadId);
  const [leads, activities] = await Promise.all([
    client.select('leads', `select=${PANEL_COLUMNS}&tenant_id=eq.${company}&id=eq.${lead}`),
    client.select(
      'lead_activities',
      `select=${ACTIVITY_COLUMNS}&tenant_id=eq.${company}&lead_id=eq.${lead}&order=at.desc&limit=200`,
    ),
  ]);
  return {
    lead: readPanelLead(leads[0]),
    activities: activities.flatMap((row) => readActivity(row) ?? []),
  };
}

/** "12 Fake Lane · #BP-2026-01234 · 2026-11-02 · $900,000" from a permit copy. */
export function permitLine(
  snapshot: Record<string, unknown>,
  money: (cents: number) => string,
): string {
  const text = (key: string) => {
    const value = snapshot[key];
    return typeof value === 'string' ? value.trim() : '';
  };
  let line = text('address');
  if (text('permit_number')) line += ` · #${text('permit_number')}`;
  if (text('issued_on')) line += ` · ${text('issued_on')}`;
  const value = snapshot.value_cents;
  if (typeof value === 'number' && Number.isSafeInteger(value)) line += ` · ${money(value)}`;
  return line.replace(/^ · /, '');
}
