// Rules of a project and its site: names, dates, colours, status labels and
// the hazard list that crews see pre-filled on their FLHA.

export const NAME_MAX = 200;
export const HAZARDS_MAX = 30;
export const HAZARD_MAX = 80;

/** Counted in characters, as the database counts them. */
export function charCount(text: string): number {
  return Array.from(text).length;
}

export const NAME_PROBLEMS = {
  empty: 'Type a project name.',
  tooLong: 'The name is too long (200 characters at most).',
} as const;

/** The problem of a typed project name; empty when it is good. */
export function nameProblem(name: string): string {
  const trimmed = name.trim();
  if (trimmed === '') return NAME_PROBLEMS.empty;
  if (charCount(trimmed) > NAME_MAX) return NAME_PROBLEMS.tooLong;
  return '';
}

const ISO_DATE = /^(\d{4})-(\d{2})-(\d{2})$/;

/** YYYY-MM-DD, from 2000-01-01 to 2100-01-01, and a day that exists. */
export function isRealDate(text: string): boolean {
  const match = ISO_DATE.exec(text);
  if (!match || text < '2000-01-01' || text > '2100-01-01') return false;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(Date.UTC(year, month - 1, day));
  return date.getUTCMonth() === month - 1 && date.getUTCDate() === day;
}

/**
 * Each colour is drawn as its name says in every style and mode: from the chart series and the
 * status colours, which no style changes (the style's own primary would make "petrol" orange).
 */
export const PROJECT_COLOURS = [
  { value: 'petrol', css: 'var(--gx-series-1)' },
  { value: 'blue', css: 'var(--gx-series-3)' },
  { value: 'green', css: 'var(--gx-success-solid)' },
  { value: 'amber', css: 'var(--gx-warning-solid)' },
  { value: 'red', css: 'var(--gx-danger-solid)' },
  { value: 'purple', css: 'var(--gx-series-6)' },
  { value: 'grey', css: 'var(--gx-neutral-solid)' },
] as const;

export function isProjectColour(value: string): boolean {
  return PROJECT_COLOURS.some((colour) => colour.value === value);
}

/** How a project's colour is drawn; no colour, or an unknown one, gets the strong border colour. */
export function colourCss(value: string | null | undefined): string {
  return PROJECT_COLOURS.find((colour) => colour.value === value)?.css ?? 'var(--gx-border-strong)';
}

/** Petrol for petrol: the list shows each value with a capital first letter. */
export function colourLabel(value: string): string {
  return value.charAt(0).toUpperCase() + value.slice(1);
}

export type Tone = 'ok' | 'wait' | 'bad';

/** The status as shown everywhere: closed wins over on hold. */
export function projectStatus(project: { status: string; on_hold?: boolean | null }): {
  label: string;
  tone: Tone;
} {
  if (project.status === 'closed') return { label: 'Closed', tone: 'bad' };
  if (project.on_hold) return { label: 'On hold', tone: 'wait' };
  return { label: 'Active', tone: 'ok' };
}

export const HAZARD_PROBLEMS = {
  tooMany: 'At most 30 known hazards per site.',
} as const;

export function hazardTooLong(hazard: string): string {
  return `A hazard is too long (80 characters at most): “${Array.from(hazard).slice(0, 30).join('')}…”`;
}

/**
 * The hazard list from the text box: one per line, single spaces, no blank
 * lines, and no repeat that differs only in letter case (the first stays).
 */
export function cleanHazards(text: string): { hazards: string[]; problem: string } {
  const hazards: string[] = [];
  const seen = new Set<string>();
  for (const line of text.split(/\r\n|\r|\n/)) {
    const hazard = line.replace(/\s+/g, ' ').trim();
    const key = hazard.toLowerCase();
    if (hazard === '' || seen.has(key)) continue;
    seen.add(key);
    hazards.push(hazard);
  }
  const long = hazards.find((hazard) => charCount(hazard) > HAZARD_MAX);
  if (long !== undefined) return { hazards, problem: hazardTooLong(long) };
  if (hazards.length > HAZARDS_MAX) return { hazards, problem: HAZARD_PROBLEMS.tooMany };
  return { hazards, problem: '' };
}
