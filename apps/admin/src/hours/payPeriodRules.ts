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
