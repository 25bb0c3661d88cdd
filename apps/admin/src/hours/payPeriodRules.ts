// The pay periods page's sentences and person statuses, apart from the view.

export interface PersonSummary {
  member_id: string;
  name: string;
  employee_id: string;
  entered: number;
  approved: number;
  exported: number;
  entered_ids: string[];
  entered_versions: { id: string; updated_at?: string }[];
  approved_ids: string[];
  total: number | null;
  regular: number | null;
  overtime: number | null;
  double_time: number | null;
}

export interface PeriodSummary {
  period_start: string;
  period_end: string;
  people: PersonSummary[];
  /** The period's latest export, if it was exported before. */
  last_export?: { id: string; created_at: string } | null;
  /** Its lines or their overtime changed since that export: it can be exported again. */
  changed_since_export?: boolean;
}

export type StatusTone = 'wait' | 'open' | 'ok' | 'off';

export function personStatus(person: PersonSummary): { label: string; tone: StatusTone } {
  if (person.entered > 0) return { label: `${person.entered} waiting for approval`, tone: 'wait' };
  if (person.approved > 0) return { label: 'Approved · ready to export', tone: 'open' };
  if (person.exported > 0) return { label: 'Exported', tone: 'ok' };
  return { label: 'No hours', tone: 'off' };
}

/** Why "Export CSV" is disabled for a period's summary today; empty when it is allowed. */
export function exportBlocker(summary: PeriodSummary | null, today: string): string {
  if (!summary) return 'Loading…';
  if (summary.period_end >= today) return 'This pay period is not finished yet.';
  const waiting = summary.people.reduce((sum, p) => sum + p.entered, 0);
  if (waiting > 0) return `${waiting} line${waiting === 1 ? ' is' : 's are'} not approved yet.`;
  if (summary.people.some((p) => p.approved > 0)) return '';
  if (summary.changed_since_export) return '';
  if (summary.people.length > 0) return 'Everything in this period is already exported.';
  return 'No hours in this period.';
}

const lines = (n: number) => `${n} line${n === 1 ? '' : 's'}`;

export function approvedMessage(count: number, name?: string): string {
  return `${lines(count)} approved${name !== undefined ? ` for ${name}` : ''}.`;
}

export function reopenedMessage(count: number, name: string): string {
  return `${lines(count)} reopened for ${name}. Fix them under Weekly hours, then approve again.`;
}

export function exportedMessage(count: number, saveSentence: string | null): string {
  const head = `Exported ${lines(count)}.`;
  return saveSentence === null
    ? `${head} The file was not saved (the save window was closed): use Download CSV under Exports.`
    : `${head} ${saveSentence}`;
}

export const UNDO_APPROVE_REASON = 'Undo: approved by mistake';

/** What the export dialog says, for a first export or a correction (with when the last one was). */
export function exportDialogText(correctionOf: string | null): [string, string] {
  const after =
    'A mistake later: reopen the line (with a reason), fix it, approve it, and export again — the next file carries the whole pay period again and replaces this one.';
  if (correctionOf === null) {
    return [
      'Every approved line of this pay period goes into one CSV file, and is marked exported so it is not exported twice by mistake.',
      after,
    ];
  }
  return [
    `This pay period was exported before (${correctionOf}). The new file is a correction: it holds every approved line of the period again, with the overtime worked out over its weeks as they are now, and its name and first line say which file it replaces. Give it to your payroll person in place of that file, not on top of it.`,
    after,
  ];
}

function stringOr(value: unknown, fallback = ''): string {
  return typeof value === 'string' ? value : fallback;
}

/** The summary as the backend answers it, checked before the page keeps it. */
export function readPeriodSummary(answer: unknown): PeriodSummary {
  const raw =
    typeof answer === 'object' && answer !== null ? (answer as Record<string, unknown>) : {};
  const last =
    typeof raw.last_export === 'object' && raw.last_export !== null
      ? (raw.last_export as Record<string, unknown>)
      : null;
  return {
    period_start: stringOr(raw.period_start),
    period_end: stringOr(raw.period_end),
    people: Array.isArray(raw.people) ? (raw.people as PersonSummary[]) : [],
    last_export:
      last && typeof last.id === 'string' && typeof last.created_at === 'string'
        ? { id: last.id, created_at: last.created_at }
        : null,
    changed_since_export: raw.changed_since_export === true,
  };
}
