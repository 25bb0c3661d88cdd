import type { BackendClient } from '../core/api';
import { dayLabel, isRealDate } from '../core/dates';
import { moneyWithCents } from '../core/money';
import { parsePercent, percentInput, percentText } from '../core/percent';
import { LIEN_DAYS, RELEASE_DAYS } from '../money-rules/holdback';
import type { ContractHoldback } from '../projects/projectSummary';

// A project's holdback as billing_holdback answers it, checked before a page
// keeps it; the settings form of the holdback panel; and the sentences the
// panel and the project page's Contract card say about it.

export interface LedgerEntry {
  invoice_id: string;
  kind: string;
  number_text: string;
  issue_date: string;
  rate_bp: number | null;
  kept_cents: number;
  released_cents: number;
}

export interface HoldbackLedger {
  holdback_on: boolean;
  rate_bp: number;
  /** The completion date: typed by the office, else the day the billing reached 100 %. */
  completed_on: string | null;
  completed_on_typed: string | null;
  billed_complete_on: string | null;
  completing_invoice: string | null;
  release_on: string | null;
  lien_deadline: string | null;
  today: string;
  kept_cents: number;
  released_cents: number;
  held_cents: number;
  releasable: boolean;
  entries: LedgerEntry[];
}

type Fields = Record<string, unknown>;
const fieldsOf = (value: unknown): Fields | null =>
  value !== null && typeof value === 'object' && !Array.isArray(value) ? (value as Fields) : null;
const whole = (value: unknown): number | null =>
  typeof value === 'number' && Number.isSafeInteger(value) ? value : null;
const date = (value: unknown): string | null =>
  typeof value === 'string' && isRealDate(value) ? value : null;
const text = (value: unknown): string => (typeof value === 'string' ? value : '');

/** The ledger from the backend's answer, or null when the answer is none. */
export function readLedger(value: unknown): HoldbackLedger | null {
  const fields = fieldsOf(value);
  if (!fields || typeof fields.holdback_on !== 'boolean') return null;
  const entries = Array.isArray(fields.entries) ? fields.entries : [];
  return {
    holdback_on: fields.holdback_on,
    rate_bp: whole(fields.rate_bp) ?? 1000,
    completed_on: date(fields.completed_on),
    completed_on_typed: date(fields.completed_on_typed),
    billed_complete_on: date(fields.billed_complete_on),
    completing_invoice: text(fields.completing_invoice) || null,
    release_on: date(fields.release_on),
    lien_deadline: date(fields.lien_deadline),
    today: date(fields.today) ?? '',
    kept_cents: whole(fields.kept_cents) ?? 0,
    released_cents: whole(fields.released_cents) ?? 0,
    held_cents: whole(fields.held_cents) ?? 0,
    releasable: fields.releasable === true,
    entries: entries.flatMap((entry) => {
      const row = fieldsOf(entry);
      if (!row || typeof row.invoice_id !== 'string') return [];
      return [
        {
          invoice_id: row.invoice_id,
          kind: text(row.kind),
          number_text: text(row.number_text),
          issue_date: date(row.issue_date) ?? '',
          rate_bp: whole(row.rate_bp),
          kept_cents: whole(row.kept_cents) ?? 0,
          released_cents: whole(row.released_cents) ?? 0,
        },
      ];
    }),
  };
}

export async function loadLedger(
  client: BackendClient,
  companyId: string,
  projectId: string,
): Promise<HoldbackLedger | null> {
  return readLedger(
    await client.rpc('billing_holdback', { p_tenant_id: companyId, p_project_id: projectId }),
  );
}

export interface HoldbackDue {
  project_id: string;
  name: string;
  held_cents: number;
  release_on: string;
}

/** The backend's list of holdbacks due, keeping only the rows that make sense. */
export function readHoldbacksDue(value: unknown): HoldbackDue[] {
  if (!Array.isArray(value)) return [];
  return value.filter(
    (row): row is HoldbackDue =>
      row !== null &&
      typeof row === 'object' &&
      typeof row.project_id === 'string' &&
      typeof row.name === 'string' &&
      Number.isSafeInteger(row.held_cents) &&
      isRealDate(row.release_on),
  );
}

/** The company's holdbacks due for release, the longest due first. */
export async function loadHoldbacksDue(
  client: BackendClient,
  companyId: string,
): Promise<HoldbackDue[]> {
  return readHoldbacksDue(await client.rpc('billing_holdbacks_due', { p_tenant_id: companyId }));
}

/** What a draft invoice needs of its project's holdback to be previewed as it would be sent. */
export interface DraftHoldback {
  /** The project's rate, while it keeps a holdback; null when it keeps none. */
  rateBp: number | null;
  /** What the project's sent invoices hold now. */
  heldCents: number;
}

/**
 * The project's setting and what its sent invoices hold: kept on progress
 * invoices less what release invoices paid out, as the ledger counts it.
 */
export async function loadDraftHoldback(
  client: BackendClient,
  companyId: string,
  projectId: string,
): Promise<DraftHoldback> {
  const company = encodeURIComponent(companyId);
  const project = encodeURIComponent(projectId);
  const [projects, sent] = await Promise.all([
    client.select<{ holdback_on?: boolean; holdback_rate_bp?: number }>(
      'projects',
      `select=holdback_on,holdback_rate_bp&tenant_id=eq.${company}&id=eq.${project}`,
    ),
    client.select<{ kind?: string; holdback_cents?: number; subtotal_cents?: number }>(
      'invoices',
      `select=kind,holdback_cents,subtotal_cents&tenant_id=eq.${company}&project_id=eq.${project}&status=eq.issued&limit=1000`,
    ),
  ]);
  const found = projects[0];
  const rate = found?.holdback_on === true ? whole(found.holdback_rate_bp) : null;
  let held = 0;
  for (const invoice of sent) {
    held +=
      invoice.kind === 'holdback_release'
        ? -(whole(invoice.subtotal_cents) ?? 0)
        : (whole(invoice.holdback_cents) ?? 0);
  }
  return { rateBp: rate, heldCents: held };
}

/** Whether the project has anything to say about holdback: it keeps one, or kept one once. */
export function holdbackMatters(ledger: HoldbackLedger | null): ledger is HoldbackLedger {
  return Boolean(ledger && (ledger.holdback_on || ledger.entries.length > 0));
}

/** When what is held is due, in a few words for the Contract card. */
export function holdbackDue(ledger: HoldbackLedger): string {
  if (!ledger.release_on) return `due ${RELEASE_DAYS} days after completion`;
  if (ledger.releasable) return `due for release since ${dayLabel(ledger.release_on)}`;
  return `due for release ${dayLabel(ledger.release_on)}`;
}

/**
 * What the Contract card says of the holdback, with what is held (billed, so
 * counted as invoiced); null when the project keeps none.
 */
export function contractCardHoldback(ledger: HoldbackLedger | null): ContractHoldback | null {
  if (!holdbackMatters(ledger)) return null;
  const held = Math.max(ledger.held_cents, 0);
  if (ledger.entries.length === 0) {
    return { held_cents: 0, note: `${percentText(ledger.rate_bp)} holdback on each invoice` };
  }
  if (held === 0) {
    return { held_cents: 0, note: `${moneyWithCents(ledger.released_cents)} holdback released` };
  }
  return {
    held_cents: held,
    note: `${moneyWithCents(held)} holdback held, ${holdbackDue(ledger)}`,
  };
}

/** How the completion date came about, in one sentence. */
export function completionText(ledger: HoldbackLedger): string {
  if (ledger.completed_on_typed) return `Completed ${dayLabel(ledger.completed_on_typed)}.`;
  if (ledger.completed_on) {
    const by = ledger.completing_invoice
      ? ` (${ledger.completing_invoice} billed the contract to 100 %)`
      : '';
    return `Completed ${dayLabel(ledger.completed_on)}${by}.`;
  }
  return `Not completed yet. The holdback is due ${RELEASE_DAYS} days after completion: type the date here, or it is the date an invoice bills the whole contract.`;
}

/** The two dates that follow completion, or empty before it. */
export function deadlineText(ledger: HoldbackLedger): string {
  if (!ledger.release_on || !ledger.lien_deadline) return '';
  return `Lien-filing deadline ${dayLabel(ledger.lien_deadline)} (${LIEN_DAYS} days after completion) · holdback due for release ${dayLabel(ledger.release_on)} (${RELEASE_DAYS} days).`;
}

export interface HoldbackForm {
  on: boolean;
  rate: string;
  completedOn: string;
}

export function holdbackForm(ledger: HoldbackLedger): HoldbackForm {
  return {
    on: ledger.holdback_on,
    rate: percentInput(ledger.rate_bp),
    completedOn: ledger.completed_on_typed ?? '',
  };
}

export const RATE_PROBLEM = 'Holdback rate: a percent above 0 and at most 100, e.g. 10.';
export const COMPLETED_PROBLEM = 'Completion date: a real date, not after today.';

/** The rate as basis points, or null when it is not one the backend takes. */
export function parseHoldbackRate(text: string): number | null {
  const parsed = parsePercent(text, 100);
  return parsed.problem || parsed.value === null || parsed.value === 0 ? null : parsed.value;
}

/** The first problem of the form; empty when it may be saved. */
export function holdbackFormProblem(form: HoldbackForm, today: string): string {
  if (parseHoldbackRate(form.rate) === null) return RATE_PROBLEM;
  const completed = form.completedOn.trim();
  if (completed !== '' && (!isRealDate(completed) || (today !== '' && completed > today))) {
    return COMPLETED_PROBLEM;
  }
  return '';
}

/** `p_holdback` for a checked form. */
export function holdbackPayload(form: HoldbackForm) {
  return {
    holdback_on: form.on,
    holdback_rate_bp: parseHoldbackRate(form.rate),
    contract_completed_on: form.completedOn.trim() || null,
  };
}
