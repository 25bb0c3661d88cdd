import { roundDivide } from '../money-rules/billingMath';
import { moneyWithCents } from '../core/money';
import { percentText } from '../core/percent';
import type { StoredLine } from '../money-rules/lineRows';
import { milestoneHundredths, type Milestone } from './documentConfig';

// The small texts a printed document is made of. Pure, so the document
// components only lay them out.

const DATE = /^(\d{4})-(\d{2})-(\d{2})$/;
const DOCUMENT_DATE = new Intl.DateTimeFormat('en-CA', {
  month: 'short',
  day: 'numeric',
  year: 'numeric',
  timeZone: 'UTC',
});

/** Oct 9, 2026 for 2026-10-09; taken at noon UTC so no time zone moves the day. */
export function documentDate(date: string | null | undefined): string {
  const match = DATE.exec(date ?? '');
  if (!match) return '';
  const moment = new Date(Date.UTC(+match[1]!, +match[2]! - 1, +match[3]!, 12));
  if (moment.getUTCDate() !== +match[3]!) return '';
  return DOCUMENT_DATE.format(moment);
}

/** The company name mark: capitals, the first word plain and the rest in the accent. */
export function nameMark(name: string): { first: string; rest: string } {
  const words = name.trim().toUpperCase().split(/\s+/).filter(Boolean);
  return { first: words[0] ?? '', rest: words.slice(1).join(' ') };
}

/** Each line of the company's claims is one badge. */
export function badges(claims: string): string[] {
  return claims
    .split(/\r?\n/)
    .map((claim) => claim.trim())
    .filter((claim) => claim !== '');
}

/** A term with the invoice's payment days in place of [days]; unchanged without them. */
export function fillDays(term: string, days: number | null | undefined): string {
  return days === null || days === undefined ? term : term.split('[days]').join(String(days));
}

/** The markers wording may hold, filled from the document: payment days and the job. */
export const PLACEHOLDERS = ['[days]', '[job]'] as const;

/** A text of the wording with its markers filled in where the document has their values. */
export function fillPlaceholders(
  text: string,
  values: { days: number | null | undefined; job: string },
): string {
  const withDays = fillDays(text, values.days);
  return values.job === '' ? withDays : withDays.split('[job]').join(values.job);
}

/** The first marker still in the texts, or empty when every one was filled. */
export function unfilledPlaceholder(texts: string[]): string {
  return PLACEHOLDERS.find((marker) => texts.some((text) => text.includes(marker))) ?? '';
}

/** Why a sent copy that still shows a marker is not printed. */
export function unfilledProblem(marker: string): string {
  return `Printing stopped: this sent copy still shows “${marker}” in its wording, and nothing recorded with it fills that in. Print the current document instead.`;
}

/** An estimate's intro as paragraphs, with the job site in place of [job]. */
export function introParagraphs(intro: string, job: string): string[] {
  return intro
    .split(/\r?\n/)
    .map((paragraph) => paragraph.split('[job]').join(job))
    .filter((paragraph) => paragraph.trim() !== '');
}

/** Whether the lines carry more than one tax code, so each line must say its own. */
export function mixesTaxCodes(lines: StoredLine[]): boolean {
  return new Set(lines.map((line) => line.tax_code)).size > 1;
}

/** The bold title line and the detail lines of a description. */
export function descriptionParts(description: string): { title: string; note: string } {
  const [title = '', ...rest] = description.split(/\r?\n/);
  return { title, note: rest.join('\n') };
}

function quantityText(quantity: number | string): string {
  return String(quantity);
}

/** The "Details" cell of the pricing table. */
export function lineDetails(line: StoredLine): string {
  if (
    line.contract_line_id &&
    line.progress_to_date_bp !== null &&
    line.progress_to_date_bp !== undefined
  ) {
    return `Progress ${percentText(line.progress_to_date_bp)} complete to date`;
  }
  if (line.quantity === null || line.unit_price_cents === null) return '';
  const unit = line.unit ? ` ${line.unit}` : '';
  if (Number(line.quantity) === 1 && unit === '') return '';
  return `${quantityText(line.quantity)}${unit} × ${moneyWithCents(line.unit_price_cents)}`;
}

/** The "Qty" cell of the legacy table. */
export function legacyQuantity(line: StoredLine): string {
  if (line.quantity === null) return '';
  return `${quantityText(line.quantity)}${line.unit ? ` ${line.unit}` : ''}`;
}

export interface ScheduledMilestone extends Milestone {
  amount_cents: number;
  /** "33.33" */
  cumulative: string;
  /** "33.33" */
  shown_percent: string;
}

function hundredthsText(hundredths: number): string {
  const whole = Math.floor(hundredths / 100);
  const rest = hundredths % 100;
  return rest === 0 ? String(whole) : `${whole}.${String(rest).padStart(2, '0').replace(/0$/, '')}`;
}

/**
 * The payment schedule of an estimate on its grand total. When the
 * percentages make exactly 100, the last milestone takes what the others
 * leave, so the amounts add up to the total to the cent.
 */
export function milestoneSchedule(
  milestones: Milestone[],
  totalCents: number,
): ScheduledMilestone[] {
  const shares = milestones.map((milestone) => milestoneHundredths(milestone.percent) ?? 0);
  const amounts = shares.map((share) =>
    Number(roundDivide(BigInt(totalCents) * BigInt(share), 10_000n)),
  );
  const sum = shares.reduce((all, share) => all + share, 0);
  if (sum === 10_000 && amounts.length > 0) {
    const others = amounts.slice(0, -1).reduce((all, amount) => all + amount, 0);
    amounts[amounts.length - 1] = totalCents - others;
  }
  let running = 0;
  return milestones.map((milestone, index) => {
    running += shares[index]!;
    return {
      ...milestone,
      amount_cents: amounts[index]!,
      cumulative: hundredthsText(running),
      shown_percent: hundredthsText(shares[index]!),
    };
  });
}
