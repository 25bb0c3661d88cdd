import { dollarsInput, parseDollars, type Parsed } from '../core/money';
import { documentSums, lineAmountCents, type TaxCode } from './billingMath';

// The line editor's rows: what a person types, its checks, and the lines a
// document is saved with. Rows hold text exactly as typed; nothing here
// changes what the person sees until they change it.

export const QUANTITY_PROBLEMS = {
  missing: 'Type a quantity.',
  form: 'Quantity: a number with at most 3 decimals, e.g. 2.5.',
  zero: 'Quantity must be more than 0.',
  large: 'Quantity is too large.',
  decimalComma: 'Quantity: use a point for decimals, e.g. 2.5.',
} as const;

export const MAX_QUANTITY = 999_999_999;
export const MAX_TYPED_LINES = 200;
export const MAX_DESCRIPTION = 500;
export const MAX_UNIT = 20;

const QUANTITY = /^(\d+)(?:\.(\d{1,3}))?$/;

/**
 * A quantity as typed (1,000 or 2.5); no sign is accepted. A comma before one
 * or two last digits is a decimal comma (2,5), which as a thousands separator
 * would make the line ten or a hundred times larger: it is refused, as in money.
 */
export function parseQuantity(text: string): Parsed<number> {
  const spaced = text.replace(/\s/g, '');
  if (!spaced.includes('.') && /,\d{1,2}$/.test(spaced)) {
    return { value: null, problem: QUANTITY_PROBLEMS.decimalComma };
  }
  const compact = spaced.replace(/,/g, '');
  if (compact === '') return { value: null, problem: QUANTITY_PROBLEMS.missing };
  const match = QUANTITY.exec(compact);
  if (!match) return { value: null, problem: QUANTITY_PROBLEMS.form };
  const thousandths = BigInt(match[1]!) * 1000n + BigInt((match[2] ?? '').padEnd(3, '0'));
  if (thousandths === 0n) return { value: null, problem: QUANTITY_PROBLEMS.zero };
  if (thousandths > BigInt(MAX_QUANTITY) * 1000n) {
    return { value: null, problem: QUANTITY_PROBLEMS.large };
  }
  return { value: Number(thousandths) / 1000, problem: '' };
}

/** A row of the line editor, every field as typed. */
export interface EditableLine {
  key: string;
  description: string;
  quantity: string;
  unit: string;
  unitPrice: string;
  taxCode: string;
}

/** A line as the backend stores it (estimate_lines, invoice_lines). */
export interface StoredLine {
  position: number;
  description: string;
  quantity: number | string | null;
  unit: string | null;
  unit_price_cents: number | null;
  amount_cents: number;
  tax_code: string;
  contract_line_id?: string | null;
  progress_to_date_bp?: number | null;
  /** What the line kept back as holdback; null or absent on an invoice that keeps none. */
  holdback_cents?: number | null;
}

/** What a save sends for a typed line: the backend numbers and prices it. */
export interface LineToSave {
  description: string;
  quantity: number;
  unit: string | null;
  unit_price_cents: number;
  tax_code: string;
}

/** Page-local row keys: "l1", "l2", … */
export function rowKeys(): () => string {
  let counter = 0;
  return () => `l${(counter += 1)}`;
}

export function newRow(key: string): EditableLine {
  return {
    key,
    description: '',
    quantity: '1',
    unit: '',
    unitPrice: '',
    taxCode: 'gst' satisfies TaxCode,
  };
}

export function rowFromStored(line: StoredLine, key: string): EditableLine {
  return {
    key,
    description: line.description,
    quantity: line.quantity === null ? '' : String(line.quantity),
    unit: line.unit ?? '',
    unitPrice: line.unit_price_cents === null ? '' : dollarsWithCents(line.unit_price_cents),
    taxCode: line.tax_code,
  };
}

/** Cents in a billing money box: always two decimals (1600.00). */
export function dollarsWithCents(cents: number): string {
  const text = dollarsInput(cents);
  return text.includes('.') ? text : `${text}.00`;
}

/** A row with neither a description nor a price counts for nothing. */
export function isBlankRow(row: EditableLine): boolean {
  return row.description.trim() === '' && row.unitPrice.trim() === '';
}

/** The amount shown beside a row while it is typed; 0 until it can be priced. */
export function previewAmount(row: EditableLine): number {
  const quantity = parseQuantity(row.quantity).value;
  const price = parseDollars(row.unitPrice).value;
  if (quantity === null || price === null) return 0;
  return lineAmountCents(quantity, price) ?? 0;
}

/** The first problem among the rows, numbered from 1 with blank rows counted; empty when good. */
export function rowsProblem(rows: EditableLine[]): string {
  let typed = 0;
  for (const [index, row] of rows.entries()) {
    if (isBlankRow(row)) continue;
    typed += 1;
    const n = index + 1;
    const description = row.description.trim();
    if (description === '') return `Line ${n}: type a description.`;
    if (Array.from(description).length > MAX_DESCRIPTION) {
      return `Line ${n}: the description is too long (500 characters at most).`;
    }
    const quantity = parseQuantity(row.quantity);
    if (quantity.problem) return `Line ${n}: ${quantity.problem}`;
    if (row.unitPrice.trim() === '') return `Line ${n}: type the unit price.`;
    const price = parseDollars(row.unitPrice);
    if (price.problem) return `Line ${n}: unit price — ${price.problem}`;
    if (Array.from(row.unit.trim()).length > MAX_UNIT) {
      return `Line ${n}: the unit is too long (20 characters at most).`;
    }
    // A price near the limit times a large quantity would not fit any amount
    // column, and would lose cents in the preview.
    if (price.value !== null && lineAmountCents(quantity.value!, price.value) === null) {
      return `Line ${n}: the amount is too large.`;
    }
  }
  return typed > MAX_TYPED_LINES ? 'At most 200 lines.' : '';
}

/** The non-blank rows as the lines a save sends. */
export function rowsToLines(rows: EditableLine[]): LineToSave[] {
  return rows
    .filter((row) => !isBlankRow(row))
    .map((row) => {
      const unit = row.unit.trim();
      return {
        description: row.description.trim(),
        quantity: parseQuantity(row.quantity).value ?? 0,
        unit: unit === '' ? null : unit,
        unit_price_cents: parseDollars(row.unitPrice).value ?? 0,
        tax_code: row.taxCode,
      };
    });
}

/** The sums a draft shows while it is typed, from the rows that count. */
export function previewSums(rows: EditableLine[], gstRateBp: number, pstRateBp: number) {
  const lines = rows
    .filter((row) => !isBlankRow(row))
    .map((row) => ({ amount_cents: previewAmount(row), tax_code: row.taxCode }));
  return documentSums(lines, gstRateBp, pstRateBp);
}
