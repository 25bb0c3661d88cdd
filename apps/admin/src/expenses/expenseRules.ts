// An expense's categories, its form, the checks made before saving, the
// receipt's file rules and storage path, and the tab's totals.

import { parseDollars } from '../core/money';
import { charCount, isRealDate } from '../projects/projectRules';

export const CATEGORIES = [
  { value: 'materials', label: 'Materials' },
  { value: 'equipment_rental', label: 'Equipment rental' },
  { value: 'subcontractor', label: 'Subcontractor' },
  { value: 'fuel_km', label: 'Fuel / kilometres' },
  { value: 'tools', label: 'Tools' },
  { value: 'disposal', label: 'Disposal' },
  { value: 'permits_fees', label: 'Permits and fees' },
  { value: 'other', label: 'Other' },
] as const;

/** The category's label; a value we do not know shows as itself. */
export function categoryLabel(value: string): string {
  return CATEGORIES.find((category) => category.value === value)?.label ?? value;
}

export const EXPENSE_COLUMNS =
  'id,project_id,expense_date,category,vendor,amount_cents,gst_cents,pst_cents,km,note,receipt_path,voided_at,void_reason,milestone_id,milestone_name';

export interface ExpenseRow {
  id: string;
  project_id: string;
  expense_date: string;
  category: string;
  vendor: string | null;
  amount_cents: number;
  gst_cents: number;
  /** PST paid: never recovered, so it counts in the job's cost. */
  pst_cents: number;
  km: number | null;
  note: string | null;
  receipt_path: string | null;
  voided_at: string | null;
  void_reason: string | null;
  milestone_id: string | null;
  /** The name of a removed milestone a void expense was on. */
  milestone_name: string | null;
}

/** What the expense form holds: texts as typed. */
export interface ExpenseForm {
  id: string | null;
  date: string;
  category: string;
  vendor: string;
  amount: string;
  gst: string;
  pst: string;
  km: string;
  note: string;
  milestoneId: string;
}

export const VENDOR_MAX = 120;
export const NOTE_MAX = 500;
export const REASON_MAX = 500;
export const RECEIPT_MAX_BYTES = 10_485_760;
export const RECEIPT_TYPES = ['image/jpeg', 'image/png', 'application/pdf'] as const;

export function newExpenseForm(today: string, currentMilestoneId: string | null): ExpenseForm {
  return {
    id: null,
    date: today,
    category: 'materials',
    vendor: '',
    amount: '',
    gst: '',
    pst: '',
    km: '',
    note: '',
    milestoneId: currentMilestoneId ?? '',
  };
}

function centsText(cents: number): string {
  const whole = Math.floor(cents / 100);
  return `${whole}.${String(cents % 100).padStart(2, '0')}`;
}

export function expenseFormOf(row: ExpenseRow): ExpenseForm {
  return {
    id: row.id,
    date: row.expense_date,
    category: row.category,
    vendor: row.vendor ?? '',
    amount: centsText(row.amount_cents),
    gst: row.gst_cents ? centsText(row.gst_cents) : '',
    pst: row.pst_cents ? centsText(row.pst_cents) : '',
    km: row.km === null ? '' : String(row.km),
    note: row.note ?? '',
    milestoneId: row.milestone_id ?? '',
  };
}

export const KM_PROBLEM = 'Kilometres: a number with at most 1 decimal, e.g. 42.5.';
const KM = /^\d+(\.\d)?$/;

/** Kilometres as typed (spaces and thousands commas allowed); null when empty. */
export function parseKm(text: string): { value: number | null; problem: string } {
  const compact = text.replace(/[\s,]/g, '');
  if (compact === '') return { value: null, problem: '' };
  if (!KM.test(compact)) return { value: null, problem: KM_PROBLEM };
  // Tenths as an integer, so 999999.9 is compared exactly.
  const [whole, tenth = '0'] = compact.split('.');
  if (Number(whole) * 10 + Number(tenth) > 9_999_999) return { value: null, problem: KM_PROBLEM };
  return { value: Number(compact), problem: '' };
}

/** What the receipt's file check reads of a chosen file. */
export interface ReceiptFile {
  name: string;
  type: string;
  size: number;
}

export function receiptProblem(file: ReceiptFile): string {
  if (!(RECEIPT_TYPES as readonly string[]).includes(file.type))
    return 'Receipt: use a JPG, PNG or PDF file.';
  if (file.size <= 0) return 'That file is empty.';
  if (file.size > RECEIPT_MAX_BYTES) return 'Receipt: the file is bigger than 10 MB.';
  return '';
}

/** The values expense_save takes, from a form that passed the checks. */
export interface ExpenseValues {
  expense_date: string;
  category: string;
  vendor: string | null;
  amount_cents: number;
  gst_cents: number;
  pst_cents: number;
  km: number | null;
  note: string | null;
  milestone_id: string | null;
}

export const FUTURE_DATE = 'The expense date cannot be in the future.';

/** Runs the checks in order: the first problem, or the values to save. `today` is the company's. */
export function checkExpense(
  form: ExpenseForm,
  file: ReceiptFile | null,
  today: string,
): { problem: string; values: ExpenseValues | null } {
  const fail = (problem: string) => ({ problem, values: null });
  if (!isRealDate(form.date)) return fail('Choose the expense date.');
  if (form.date > today) return fail(FUTURE_DATE);
  if (!CATEGORIES.some((category) => category.value === form.category))
    return fail('Choose a category.');
  const amount = parseDollars(form.amount);
  if (amount.problem) return fail(`Amount: ${amount.problem}`);
  if (amount.value === null || amount.value <= 0)
    return fail('Type the amount before tax, e.g. 125.50.');
  const gst = parseDollars(form.gst);
  if (gst.problem) return fail(`GST: ${gst.problem}`);
  if ((gst.value ?? 0) > amount.value)
    return fail('GST: the GST paid cannot be more than the amount before tax.');
  const pst = parseDollars(form.pst);
  if (pst.problem) return fail(`PST: ${pst.problem}`);
  if ((pst.value ?? 0) > amount.value)
    return fail('PST: the PST paid cannot be more than the amount before tax.');
  // Typed kilometres are checked whatever the category, but kept only for fuel.
  const km = parseKm(form.km);
  if (km.problem) return fail(km.problem);
  const vendor = form.vendor.trim();
  if (charCount(vendor) > VENDOR_MAX) return fail('Vendor is too long (120 characters at most).');
  const note = form.note.trim();
  if (charCount(note) > NOTE_MAX) return fail('Note is too long (500 characters at most).');
  if (file) {
    const problem = receiptProblem(file);
    if (problem) return fail(problem);
  }
  return {
    problem: '',
    values: {
      expense_date: form.date,
      category: form.category,
      vendor: vendor || null,
      amount_cents: amount.value,
      gst_cents: gst.value ?? 0,
      pst_cents: pst.value ?? 0,
      km: form.category === 'fuel_km' ? km.value : null,
      note: note || null,
      milestone_id: form.milestoneId || null,
    },
  };
}

/** The values of a stored expense, for saving them back (Undo of an edit). */
export function valuesOf(row: ExpenseRow): ExpenseValues {
  return {
    expense_date: row.expense_date,
    category: row.category,
    vendor: row.vendor,
    amount_cents: row.amount_cents,
    gst_cents: row.gst_cents,
    pst_cents: row.pst_cents ?? 0,
    km: row.km,
    note: row.note,
    milestone_id: row.milestone_id,
  };
}

export function reasonProblem(reason: string): string {
  const trimmed = reason.trim();
  if (charCount(trimmed) < 3) return 'Type a reason (at least 3 characters).';
  if (charCount(trimmed) > REASON_MAX) return 'The reason is too long (500 characters at most).';
  return '';
}

const NAME_MAX = 60;

/**
 * Where a receipt is stored: {company}/{expense}/{name}.{ext}. The time
 * (milliseconds, base 36) in the name keeps each upload apart, since an
 * upload never replaces a stored file.
 */
export function receiptPath(
  companyId: string,
  expenseId: string,
  file: Pick<ReceiptFile, 'name' | 'type'>,
  nowMs: number,
): string {
  const stamp = `-${nowMs.toString(36)}`;
  const dot = file.name.lastIndexOf('.');
  const lastSlash = Math.max(file.name.lastIndexOf('/'), file.name.lastIndexOf('\\'));
  const stamped =
    dot > lastSlash && dot !== -1
      ? `${file.name.slice(0, dot)}${stamp}${file.name.slice(dot)}`
      : `${file.name}${stamp}`;
  const last = stamped.slice(Math.max(stamped.lastIndexOf('/'), stamped.lastIndexOf('\\')) + 1);
  const lastDot = last.lastIndexOf('.');
  const bare = lastDot === -1 ? last : last.slice(0, lastDot);
  const name =
    bare
      .replace(/[^A-Za-z0-9._-]+/g, '-')
      .replace(/^[.-]+|[.-]+$/g, '')
      .slice(0, NAME_MAX) || 'receipt';
  const ext = file.type === 'application/pdf' ? 'pdf' : file.type === 'image/png' ? 'png' : 'jpg';
  return `${companyId}/${expenseId}/${name}.${ext}`;
}

export function isPdfPath(path: string): boolean {
  return path.toLowerCase().endsWith('.pdf');
}

/** The sums of the expenses that are not void: before tax, of PST and of GST. */
export function expenseTotals(rows: readonly ExpenseRow[]): {
  count: number;
  amount: number;
  pst: number;
  gst: number;
} {
  let count = 0;
  let amount = 0;
  let pst = 0;
  let gst = 0;
  for (const row of rows) {
    if (row.voided_at) continue;
    count += 1;
    amount += row.amount_cents;
    pst += row.pst_cents ?? 0;
    gst += row.gst_cents;
  }
  return { count, amount, pst, gst };
}
