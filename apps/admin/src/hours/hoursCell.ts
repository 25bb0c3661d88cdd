// Hours as the weekly grid types them and every hours page shows them.

export const HOURS_PROBLEMS = {
  format: 'Type hours like 8, 7.5 or 7:30.',
  tooMany: 'At most 24 hours in a day.',
  quarters: 'Use quarter hours: .25, .5 or .75 (15, 30 or 45 minutes).',
} as const;

const CLOCK = /^(\d{1,2}):([0-5]\d)$/;
const DECIMAL = /^\d{1,2}(\.\d{1,2})?$/;

/** The hours of one typed cell; an empty cell is 0 hours. */
export function parseHours(text: string): { hours: number; problem: string } {
  const trimmed = text.trim();
  if (trimmed === '') return { hours: 0, problem: '' };
  let hours: number;
  const clock = CLOCK.exec(trimmed);
  if (clock) hours = Number(clock[1]) + Number(clock[2]) / 60;
  else if (DECIMAL.test(trimmed)) hours = Number(trimmed);
  else return { hours: 0, problem: HOURS_PROBLEMS.format };
  if (hours > 24) return { hours: 0, problem: HOURS_PROBLEMS.tooMany };
  if (!Number.isInteger(hours * 4)) return { hours: 0, problem: HOURS_PROBLEMS.quarters };
  return { hours, problem: '' };
}

/** The parsed hours of the texts added up; a text with a problem counts 0. */
export function sumOfTexts(texts: readonly string[]): number {
  return texts.reduce((sum, text) => sum + parseHours(text).hours, 0);
}

function roundedTo2(value: number): number {
  return Math.round(value * 100) / 100;
}

/** A cell's starting text: 7.5, 8, 7.25; empty for 0 or no line. */
export function cellText(hours: number | null | undefined): string {
  if (hours === null || hours === undefined || !Number.isFinite(hours) || hours === 0) return '';
  return String(roundedTo2(hours));
}

const HOURS_DISPLAY = new Intl.NumberFormat('en-CA', { maximumFractionDigits: 2 });

/** Hours in tables and totals: 1,234.5; empty for no value. */
export function hoursDisplay(hours: number | null | undefined): string {
  if (hours === null || hours === undefined || !Number.isFinite(hours)) return '';
  return HOURS_DISPLAY.format(hours);
}
