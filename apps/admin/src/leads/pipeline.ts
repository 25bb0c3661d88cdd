// The pipeline board's figures: each lead's value and weighted share, and the
// columns with their totals, worked in whole cents as the lead reports are.
import { textOrNull } from './leadRules';
import { STAGES, type Stage } from './leadValues';

export const PIPELINE_COLUMNS =
  'id,name,status,est_value_cents,bid_cents,probability_pct,next_action,follow_up_on,customer_id,contact_email,contact_phone';

export function pipelineQuery(companyId: string): string {
  return `select=${PIPELINE_COLUMNS}&tenant_id=eq.${encodeURIComponent(companyId)}&order=follow_up_on.asc.nullslast,name.asc&limit=1000`;
}

export interface PipelineLead {
  id: string;
  name: string;
  status: string;
  est_value_cents: number | null;
  bid_cents: number | null;
  probability_pct: number | null;
  next_action: string | null;
  follow_up_on: string | null;
  contact_email: string | null;
  contact_phone: string | null;
}

const wholeOrNull = (value: unknown): number | null =>
  typeof value === 'number' && Number.isSafeInteger(value) ? value : null;

export function readPipelineLead(value: unknown): PipelineLead | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.id !== 'string' || typeof row.name !== 'string') return null;
  return {
    id: row.id,
    name: row.name,
    status: textOrNull(row.status) ?? '',
    est_value_cents: wholeOrNull(row.est_value_cents),
    bid_cents: wholeOrNull(row.bid_cents),
    probability_pct: wholeOrNull(row.probability_pct),
    next_action: textOrNull(row.next_action),
    follow_up_on: textOrNull(row.follow_up_on),
    contact_email: textOrNull(row.contact_email),
    contact_phone: textOrNull(row.contact_phone),
  };
}

/** Our bid, else the estimated value, else 0. */
export function leadValueCents(lead: Pick<PipelineLead, 'bid_cents' | 'est_value_cents'>): number {
  return lead.bid_cents ?? lead.est_value_cents ?? 0;
}

/** value × chance ÷ 100 to a whole cent, halves up; no chance counts as 0. */
export function weightedCents(valueCents: number, probabilityPct: number | null): number {
  const product = BigInt(valueCents) * BigInt(probabilityPct ?? 0);
  return Number((product * 2n + 100n) / 200n);
}

export interface PipelineColumn {
  stage: Stage;
  label: string;
  open: boolean;
  leads: PipelineLead[];
  totalCents: number;
  weightedCents: number;
}

/** One column per stage in stage order, each with its leads in read order. */
export function pipelineColumns(leads: PipelineLead[]): PipelineColumn[] {
  return STAGES.map((stage) => {
    const mine = leads.filter((lead) => lead.status === stage.value);
    return {
      stage: stage.value,
      label: stage.label,
      open: stage.open,
      leads: mine,
      totalCents: mine.reduce((sum, lead) => sum + leadValueCents(lead), 0),
      weightedCents: mine.reduce(
        (sum, lead) => sum + weightedCents(leadValueCents(lead), lead.probability_pct),
        0,
      ),
    };
  });
}

/** The open columns' total and weighted total. */
export function openTotals(columns: PipelineColumn[]): {
  totalCents: number;
  weightedCents: number;
} {
  const open = columns.filter((column) => column.open);
  return {
    totalCents: open.reduce((sum, column) => sum + column.totalCents, 0),
    weightedCents: open.reduce((sum, column) => sum + column.weightedCents, 0),
  };
}

/** The marks on a card: which ways of reaching the contact the lead has. */
export function contactMarks(lead: Pick<PipelineLead, 'contact_email' | 'contact_phone'>): string {
  const email = Boolean(lead.contact_email);
  const phone = Boolean(lead.contact_phone);
  if (email && phone) return 'Email and phone on the lead';
  if (email) return 'Email on the lead';
  if (phone) return 'Phone on the lead';
  return '';
}
