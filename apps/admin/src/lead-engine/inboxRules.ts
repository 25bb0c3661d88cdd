// The lead inbox's rules: its tabs, what a permit card says, the feed
// banner and the message after a permit is saved as a lead.
import { dayLabel } from '../core/dates';
import { wholeDollars } from '../core/money';

export type InboxTab = 'hot' | 'warm' | 'cold' | 'saved' | 'dismissed';
export type PermitState = 'inbox' | 'saved' | 'dismissed';

export const INBOX_TABS: readonly {
  value: InboxTab;
  label: string;
  state: PermitState;
  tier: string | null;
}[] = [
  { value: 'hot', label: 'Hot', state: 'inbox', tier: 'hot' },
  { value: 'warm', label: 'Warm', state: 'inbox', tier: 'warm' },
  { value: 'cold', label: 'Cold', state: 'inbox', tier: 'cold' },
  { value: 'saved', label: 'Saved', state: 'saved', tier: null },
  { value: 'dismissed', label: 'Dismissed', state: 'dismissed', tier: null },
];

export const PAGE_SIZE = 25;

/** The tab of a key; an unknown key means hot. */
export function tabOf(key: string | null | undefined) {
  return INBOX_TABS.find((tab) => tab.value === key) ?? INBOX_TABS[0]!;
}

export interface Reason {
  label: string;
  points: number;
}

export interface InboxPermit {
  permit_id: string;
  state: PermitState;
  tier: string;
  score: number;
  reasons: Reason[];
  lead_id: string | null;
  address: string;
  permit_number: string;
  city: string;
  issued_on: string | null;
  stage: string;
  value_cents: number | null;
  units: number | null;
  zone_code: string | null;
  work_description: string | null;
  builder_business: string;
  rebuild_issued: boolean;
  source_url: string | null;
  attribution: string | null;
}

export interface FeedStatus {
  source_id: string;
  city: string;
  state: string;
  attribution: string | null;
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function numberOrNull(value: unknown): number | null {
  return typeof value === 'number' && Number.isFinite(value) ? value : null;
}

/** An inbox answer's permit, checked field by field; null when it has no id. */
export function readPermit(value: unknown): InboxPermit | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (typeof row.permit_id !== 'string') return null;
  const state = row.state === 'saved' || row.state === 'dismissed' ? row.state : 'inbox';
  const reasons = Array.isArray(row.reasons)
    ? row.reasons
        .filter((r): r is Record<string, unknown> => Boolean(r) && typeof r === 'object')
        .map((r) => ({ label: text(r.label), points: numberOrNull(r.points) ?? 0 }))
        .filter((r) => r.label !== '')
    : [];
  return {
    permit_id: row.permit_id,
    state,
    tier: text(row.tier),
    score: numberOrNull(row.score) ?? 0,
    reasons,
    lead_id: typeof row.lead_id === 'string' ? row.lead_id : null,
    address: text(row.address),
    permit_number: text(row.permit_number),
    city: text(row.city),
    issued_on: typeof row.issued_on === 'string' ? row.issued_on : null,
    stage: text(row.stage),
    value_cents: numberOrNull(row.value_cents),
    units: numberOrNull(row.units),
    zone_code: typeof row.zone_code === 'string' && row.zone_code ? row.zone_code : null,
    work_description: typeof row.work_description === 'string' ? row.work_description : null,
    builder_business: text(row.builder_business),
    rebuild_issued: row.rebuild_issued === true,
    source_url: typeof row.source_url === 'string' ? row.source_url : null,
    attribution: typeof row.attribution === 'string' ? row.attribution : null,
  };
}

export function readFeeds(value: unknown): FeedStatus[] {
  const items = value && typeof value === 'object' ? (value as { items?: unknown }).items : null;
  if (!Array.isArray(items)) return [];
  return items
    .filter((r): r is Record<string, unknown> => Boolean(r) && typeof r === 'object')
    .filter((r) => typeof r.source_id === 'string')
    .map((r) => ({
      source_id: r.source_id as string,
      city: text(r.city),
      state: text(r.state),
      attribution: typeof r.attribution === 'string' ? r.attribution : null,
    }));
}

const STAGES: Record<string, string> = {
  build: 'Building permit',
  demolition: 'Demolition (future rebuild)',
  application: 'Development application',
};

export function stageLabel(stage: string): string {
  return STAGES[stage] ?? stage;
}

/** The pill's tone for a tier. */
export function tierTone(tier: string): 'bad' | 'wait' | 'neutral' {
  return tier === 'hot' ? 'bad' : tier === 'warm' ? 'wait' : 'neutral';
}

/** The card's title: the address, else the permit number. */
export function permitTitle(permit: InboxPermit): string {
  return permit.address.trim() || `Permit ${permit.permit_number}`;
}

/** Stage · city · applied or issued date · value · units · zone, then " · #" and the number. */
export function permitSubline(permit: InboxPermit): string {
  const parts = [stageLabel(permit.stage), permit.city];
  const day = dayLabel(permit.issued_on);
  if (day) parts.push(`${permit.stage === 'application' ? 'applied' : 'issued'} ${day}`);
  if (permit.value_cents !== null) parts.push(wholeDollars(permit.value_cents));
  if (permit.units !== null && permit.units > 1) parts.push(`${permit.units} units`);
  if (permit.zone_code) parts.push(`zone ${permit.zone_code}`);
  return `${parts.filter(Boolean).join(' · ')} · #${permit.permit_number}`;
}

export const OWNER_BUILDER = 'owner/builder';

/** What the card says of the builder. */
export function builderText(builder: string): string {
  if (builder === '') return 'Builder not published';
  if (builder === OWNER_BUILDER) return 'Owner/builder (private person)';
  return builder;
}

/** Whether a customer can be made from the builder: only a business. */
export function builderIsBusiness(builder: string): boolean {
  return builder.trim() !== '' && builder !== OWNER_BUILDER;
}

/** Names compared in lower case with runs of spaces collapsed and the ends trimmed. */
export function nameKey(name: string): string {
  return name.toLowerCase().replace(/\s+/g, ' ').trim();
}

export interface CustomerName {
  id: string;
  name: string;
}

/** The company's customer that the permit's builder is, when it is a business. */
export function matchCustomer(
  builder: string,
  customers: readonly CustomerName[],
): CustomerName | null {
  if (!builderIsBusiness(builder)) return null;
  const key = nameKey(builder);
  return customers.find((customer) => nameKey(customer.name) === key) ?? null;
}

/** One name, or the names joined by ", " with " and " before the last. */
export function cityList(names: readonly string[]): string {
  if (names.length <= 1) return names[0] ?? '';
  return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
}

function uniqueCities(feeds: readonly FeedStatus[]): string[] {
  return [...new Set(feeds.map((feed) => feed.city))];
}

/** The banner over the list when feeds are delayed or off; empty when all work. */
export function feedBanner(feeds: readonly FeedStatus[]): string {
  const delayed = uniqueCities(feeds.filter((feed) => feed.state === 'delayed'));
  const off = uniqueCities(feeds.filter((feed) => feed.state === 'off'));
  const sentences: string[] = [];
  if (delayed.length === 1)
    sentences.push(
      `${delayed[0]} feed delayed: new permits from this city may be missing until the next good scan.`,
    );
  else if (delayed.length > 1)
    sentences.push(
      `${cityList(delayed)} feeds delayed: new permits from these cities may be missing until the next good scan.`,
    );
  if (off.length > 0) sentences.push(`${cityList(off)}: not scanned at the moment.`);
  return sentences.join(' ');
}

/** "{label} +{points}", or the label alone for 0 points or less. */
export function reasonText(reason: Reason): string {
  return reason.points > 0 ? `${reason.label} +${reason.points}` : reason.label;
}

export function permitCount(total: number): string {
  return `${total} ${total === 1 ? 'permit' : 'permits'}`;
}

/** The message after saving a permit as a lead. */
export function savedMessage(
  created: boolean,
  customerName: string | null,
  newCustomer: boolean,
  enrichment: string | null,
): string {
  if (!created) return 'This permit is already a lead.';
  let base: string;
  if (customerName)
    base = `Saved as a lead for ${customerName}${newCustomer ? ' (new customer)' : ''}.`;
  else base = 'Saved as a lead (choose the customer on the lead).';
  switch (enrichment) {
    case 'queued':
      return `${base} Finding contact…`;
    case 'found':
    case 'partial':
      return `${base} Contact found.`;
    case 'not_found':
      return `${base} No contact found — add it by hand.`;
    case 'over_quota':
      return `${base} Contact search limit reached this month.`;
    default:
      return base;
  }
}

/** The distinct, non-empty licence notices of the feeds and the listed permits. */
export function attributions(
  feeds: readonly FeedStatus[],
  permits: readonly InboxPermit[],
): string[] {
  const all = [...feeds.map((f) => f.attribution), ...permits.map((p) => p.attribution)];
  return [...new Set(all.filter((a): a is string => Boolean(a && a.trim())))];
}
