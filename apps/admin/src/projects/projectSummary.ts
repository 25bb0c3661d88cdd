// The project summary as the backend answers it, checked before the page
// keeps it, and the figures the page and the report draw from it.
import { moneyWithCents } from '../core/money';

export interface SummaryWorker {
  member_id: string;
  name: string;
  hours: number;
  entered: number;
  approved: number;
}

export interface LabourWorker {
  member_id: string;
  cost_cents: number;
  missing_rate_hours: number;
}

/** A row of the milestone table; the figures a role may not see are absent. */
export interface MilestoneRow {
  milestone_id: string | null;
  name: string;
  status: string;
  start_date: string | null;
  end_date: string | null;
  hours?: number;
  approved?: number;
  budget_hours?: number | null;
  budget_cents?: number | null;
  labour_cents?: number;
  expense_cents?: number;
  cost_cents?: number;
  missing_rate_hours?: number;
}

export interface ProjectSummary {
  as_of: string;
  hours?: {
    total: number;
    entered: number;
    approved: number;
    first_date: string | null;
    last_date: string | null;
    workers: SummaryWorker[];
  };
  labour?: {
    total_cents: number;
    burden_cents: number;
    missing_rate: unknown[];
    no_burden_hours: number;
    /** The company set a labour burden at all (else labour cost is wages only). */
    burden_set: boolean;
    workers: LabourWorker[];
  };
  expenses?: { total_cents: number; count: number };
  revenue?: { before_tax_cents: number; received_cents: number };
  /** `revenue_counted` is false while Billing is off: the profit then counts no revenue. */
  result?: { profit_cents: number; labour_incomplete: boolean; revenue_counted: boolean };
  contract?: { value_cents: number; invoiced_cents: number };
  invoices?: Record<string, unknown>;
  milestones?: { current_milestone_id: string | null; rows: MilestoneRow[] };
}

type Raw = Record<string, unknown>;

function record(value: unknown): Raw | null {
  return typeof value === 'object' && value !== null && !Array.isArray(value)
    ? (value as Raw)
    : null;
}

function num(value: unknown): number {
  const parsed =
    typeof value === 'number' ? value : typeof value === 'string' ? Number(value) : NaN;
  return Number.isFinite(parsed) ? parsed : 0;
}

function numOrNull(value: unknown): number | null {
  return value === null || value === undefined ? null : num(value);
}

function text(value: unknown): string {
  return typeof value === 'string' ? value : '';
}

function textOrNull(value: unknown): string | null {
  return typeof value === 'string' && value !== '' ? value : null;
}

function list(value: unknown): Raw[] {
  return Array.isArray(value) ? value.map(record).filter((row): row is Raw => row !== null) : [];
}

const ROW_NUMBERS = [
  'hours',
  'approved',
  'labour_cents',
  'expense_cents',
  'cost_cents',
  'missing_rate_hours',
] as const;

function milestoneRow(raw: Raw): MilestoneRow {
  const row: MilestoneRow = {
    milestone_id: textOrNull(raw.milestone_id),
    name: text(raw.name),
    status: text(raw.status) || 'open',
    start_date: textOrNull(raw.start_date),
    end_date: textOrNull(raw.end_date),
  };
  // A field that is absent stays absent: that is how a role's columns are chosen.
  for (const key of ROW_NUMBERS) if (key in raw) row[key] = num(raw[key]);
  if ('budget_hours' in raw) row.budget_hours = numOrNull(raw.budget_hours);
  if ('budget_cents' in raw) row.budget_cents = numOrNull(raw.budget_cents);
  return row;
}

/** The backend's answer as the page keeps it; sections that are not objects are absent. */
export function readSummary(answer: unknown, today: string): ProjectSummary {
  const raw = record(answer) ?? {};
  const summary: ProjectSummary = { as_of: textOrNull(raw.as_of) ?? today };
  const hours = record(raw.hours);
  if (hours) {
    summary.hours = {
      total: num(hours.total),
      entered: num(hours.entered),
      approved: num(hours.approved),
      first_date: textOrNull(hours.first_date),
      last_date: textOrNull(hours.last_date),
      workers: list(hours.workers).map((w) => ({
        member_id: text(w.member_id),
        name: text(w.name),
        hours: num(w.hours),
        entered: num(w.entered),
        approved: num(w.approved),
      })),
    };
  }
  const labour = record(raw.labour);
  if (labour) {
    summary.labour = {
      total_cents: num(labour.total_cents),
      burden_cents: num(labour.burden_cents),
      missing_rate: Array.isArray(labour.missing_rate) ? labour.missing_rate : [],
      no_burden_hours: num(labour.no_burden_hours),
      burden_set: labour.burden_set !== false,
      workers: list(labour.workers).map((w) => ({
        member_id: text(w.member_id),
        cost_cents: num(w.cost_cents),
        missing_rate_hours: num(w.missing_rate_hours),
      })),
    };
  }
  const expenses = record(raw.expenses);
  if (expenses)
    summary.expenses = { total_cents: num(expenses.total_cents), count: num(expenses.count) };
  const revenue = record(raw.revenue);
  if (revenue) {
    summary.revenue = {
      before_tax_cents: num(revenue.before_tax_cents),
      received_cents: num(revenue.received_cents),
    };
  }
  const result = record(raw.result);
  if (result) {
    summary.result = {
      profit_cents: num(result.profit_cents),
      labour_incomplete: result.labour_incomplete === true,
      revenue_counted: result.revenue_counted !== false,
    };
  }
  const contract = record(raw.contract);
  if (contract) {
    summary.contract = {
      value_cents: num(contract.value_cents),
      invoiced_cents: num(contract.invoiced_cents),
    };
  }
  const invoices = record(raw.invoices);
  if (invoices) summary.invoices = invoices;
  const milestones = record(raw.milestones);
  if (milestones) {
    summary.milestones = {
      current_milestone_id: textOrNull(milestones.current_milestone_id),
      rows: list(milestones.rows).map(milestoneRow),
    };
  }
  return summary;
}

const HOURS_FORMAT = new Intl.NumberFormat('en-CA', { maximumFractionDigits: 2 });

/** 1234.5 → "1,234.5 h". */
export function hoursText(hours: number): string {
  return `${HOURS_FORMAT.format(Math.round(hours * 100) / 100)} h`;
}

export type CardTone = 'normal' | 'warn' | 'bad' | 'good';

export interface SummaryCard {
  key: 'hours' | 'labour' | 'expenses' | 'contract' | 'revenue' | 'profit';
  label: string;
  value: string;
  note: string;
  tone: CardTone;
}

export const INCOMPLETE = 'Incomplete: missing pay rate';
export const NO_REVENUE = 'Revenue is not counted while Billing is off.';

/** What the Contract card adds for a project that keeps a holdback. */
export interface ContractHoldback {
  /**
   * Billed but held back: the invoices' subtotals leave it out until its
   * release, so it is added back to what was invoiced.
   */
  held_cents: number;
  note: string;
}

/** The figure cards, in order, each only when its section is there. */
export function summaryCards(
  summary: ProjectSummary,
  holdback: ContractHoldback | null = null,
): SummaryCard[] {
  const cards: SummaryCard[] = [];
  const { hours, labour, expenses, contract, revenue, result } = summary;
  if (hours) {
    cards.push({
      key: 'hours',
      label: 'Hours',
      value: hoursText(hours.total),
      note: `${hoursText(hours.approved)} approved`,
      tone: 'normal',
    });
  }
  if (labour) {
    const incomplete = labour.missing_rate.length > 0;
    cards.push({
      key: 'labour',
      label: 'Labour cost',
      value: moneyWithCents(labour.total_cents),
      note: incomplete ? INCOMPLETE : `incl. ${moneyWithCents(labour.burden_cents)} burden`,
      tone: incomplete ? 'warn' : 'normal',
    });
  }
  if (expenses) {
    cards.push({
      key: 'expenses',
      label: 'Expenses',
      value: moneyWithCents(expenses.total_cents),
      note: `${expenses.count} before GST, PST included`,
      tone: 'normal',
    });
  }
  if (contract) {
    const invoiced = contract.invoiced_cents + (holdback?.held_cents ?? 0);
    cards.push({
      key: 'contract',
      label: 'Contract',
      value: moneyWithCents(contract.value_cents),
      note: `${moneyWithCents(invoiced)} invoiced · ${moneyWithCents(
        contract.value_cents - invoiced,
      )} left to bill${holdback?.note ? ` · ${holdback.note}` : ''}`,
      tone: 'normal',
    });
  }
  if (revenue) {
    cards.push({
      key: 'revenue',
      label: 'Revenue (paid, before tax)',
      value: moneyWithCents(revenue.before_tax_cents),
      note: `${moneyWithCents(revenue.received_cents)} received with tax`,
      tone: 'normal',
    });
  }
  if (result) {
    // Without Billing there is no revenue to count: minus the costs is no loss.
    const note = !result.revenue_counted
      ? NO_REVENUE
      : result.labour_incomplete
        ? INCOMPLETE
        : 'revenue − labour − expenses';
    const tone: CardTone = result.labour_incomplete
      ? 'warn'
      : !result.revenue_counted
        ? 'normal'
        : result.profit_cents < 0
          ? 'bad'
          : 'good';
    cards.push({
      key: 'profit',
      label: 'Profit so far',
      value: moneyWithCents(result.profit_cents),
      note,
      tone,
    });
  }
  return cards;
}

/** The warning about workers without a pay rate, or empty. */
export function missingRateWarning(summary: ProjectSummary): string {
  const n = summary.labour?.missing_rate.length ?? 0;
  if (n === 0) return '';
  return `${n} ${n === 1 ? 'worker has' : 'workers have'} no pay rate on some days worked. Their cost counts as $0.00, so labour cost and profit are incomplete.`;
}

export const NO_BURDEN_SET = 'No labour burden is set, so labour cost is wages only.';

/** The warning about hours without a burden, or empty: none set at all, or hours before the first. */
export function noBurdenWarning(summary: ProjectSummary): string {
  const hours = summary.labour?.no_burden_hours ?? 0;
  if (hours <= 0) return '';
  if (summary.labour?.burden_set === false) return NO_BURDEN_SET;
  return `${hoursText(hours)} were worked before the first Labour burden % start date, so no burden is added to them.`;
}

export type ProjectTab = 'hours' | 'milestones' | 'invoices' | 'expenses' | 'crew' | 'jobsite';

/**
 * The tabs in their order, each only when it applies. A failed summary
 * leaves only the crew; tabs of other folders need their view to be there.
 */
export function projectTabs(
  summary: ProjectSummary | null,
  role: string,
  offered: { expenses: boolean; jobsite: boolean },
): ProjectTab[] {
  const tabs: ProjectTab[] = [];
  if (summary?.hours) tabs.push('hours');
  if (summary?.milestones) tabs.push('milestones');
  if (summary?.invoices) tabs.push('invoices');
  if (summary?.expenses && offered.expenses) tabs.push('expenses');
  tabs.push('crew');
  if (summary?.hours && (role === 'owner' || role === 'office') && offered.jobsite)
    tabs.push('jobsite');
  return tabs;
}

// ---------------------------------------------------------------- budgets

export interface BudgetUse {
  pct: number;
  over: boolean;
}

/**
 * How much of a budget is used: nothing without a budget; a budget of 0 or
 * less is all used, and over, as soon as anything is used.
 */
export function budgetUse(
  use: number | undefined,
  budget: number | null | undefined,
): BudgetUse | null {
  if (budget === null || budget === undefined) return null;
  const used = use ?? 0;
  if (budget <= 0) return used > 0 ? { pct: 100, over: true } : null;
  return { pct: Math.round((used / budget) * 100), over: used > budget };
}

// ---------------------------------------------------------------- invoices

export interface InvoiceRow {
  id: string;
  status: string;
  number_text: string | null;
  issue_date: string | null;
  due_date: string | null;
  total_cents: number;
  paid_cents: number;
}

export interface InvoiceGroups {
  drafts: InvoiceRow[];
  sent: Array<InvoiceRow & { overdue: boolean; owing_cents: number }>;
  paid: InvoiceRow[];
  voided: number;
}

/** The invoices tab's groups. A fully paid invoice is never overdue, whatever its due date. */
export function invoiceGroups(invoices: InvoiceRow[], today: string): InvoiceGroups {
  const groups: InvoiceGroups = { drafts: [], sent: [], paid: [], voided: 0 };
  for (const invoice of invoices) {
    if (invoice.status === 'void') groups.voided += 1;
    else if (invoice.status === 'draft') groups.drafts.push(invoice);
    else if (invoice.paid_cents >= invoice.total_cents) groups.paid.push(invoice);
    else {
      groups.sent.push({
        ...invoice,
        overdue: invoice.due_date !== null && invoice.due_date < today,
        owing_cents: invoice.total_cents - invoice.paid_cents,
      });
    }
  }
  return groups;
}

export function voidCountText(n: number): string {
  return n === 0 ? '' : `${n} void ${n === 1 ? 'invoice is' : 'invoices are'} not counted.`;
}

export function readInvoices(rows: unknown): InvoiceRow[] {
  return list(rows).map((row) => ({
    id: text(row.id),
    status: text(row.status),
    number_text: textOrNull(row.number_text),
    issue_date: textOrNull(row.issue_date),
    due_date: textOrNull(row.due_date),
    total_cents: num(row.total_cents),
    paid_cents: num(row.paid_cents),
  }));
}

// ---------------------------------------------------------------- report

const COST_FIELDS = [
  'labour_cents',
  'expense_cents',
  'cost_cents',
  'missing_rate_hours',
  'budget_hours',
  'budget_cents',
] as const;

/** The summary the report shows: without cost and profit when they are hidden. */
export function reportSummary(summary: ProjectSummary, hideCost: boolean): ProjectSummary {
  if (!hideCost) return summary;
  const { labour: _labour, expenses: _expenses, result: _result, ...kept } = summary;
  if (!kept.milestones) return kept;
  return {
    ...kept,
    milestones: {
      ...kept.milestones,
      rows: kept.milestones.rows.map((row) => {
        const copy: MilestoneRow = { ...row };
        for (const key of COST_FIELDS) delete copy[key];
        return copy;
      }),
    },
  };
}

/** Whether the report offers to hide cost and profit. */
export function mayHideCost(summary: ProjectSummary): boolean {
  return Boolean(summary.labour || summary.expenses || summary.result);
}

/** Issued invoices by issue date, then number, with what is owed (never below 0). */
export function reportInvoices(
  invoices: InvoiceRow[],
): Array<InvoiceRow & { owing_cents: number }> {
  return invoices
    .filter((invoice) => invoice.status === 'issued')
    .map((invoice) => ({
      ...invoice,
      owing_cents: Math.max(0, invoice.total_cents - invoice.paid_cents),
    }))
    .sort(
      (a, b) =>
        (a.issue_date ?? '').localeCompare(b.issue_date ?? '') ||
        (a.number_text ?? '').localeCompare(b.number_text ?? '', 'en', { numeric: true }),
    );
}

/** "Project report - {name} - {today}", the name made safe for a file. */
export function reportPdfName(projectName: string, today: string): string {
  const cleaned = Array.from(
    projectName
      .replace(/[\\/:*?"<>|]+/g, ' ')
      .replace(/\s+/g, ' ')
      .trim(),
  )
    .slice(0, 80)
    .join('');
  return `Project report - ${cleaned || 'Project'} - ${today}`;
}

export const EXPENSE_CATEGORIES: Record<string, string> = {
  materials: 'Materials',
  equipment_rental: 'Equipment rental',
  subcontractor: 'Subcontractor',
  fuel_km: 'Fuel / kilometres',
  tools: 'Tools',
  disposal: 'Disposal',
  permits_fees: 'Permits and fees',
  other: 'Other',
};

export function categoryLabel(value: string): string {
  return EXPENSE_CATEGORIES[value] ?? value;
}
