// Which document families a company styles: those of its modules that are on,
// in the order of its module rows.
import type { DocumentFamily } from '../documents/documentConfig';

const FAMILIES_OF: Record<string, DocumentFamily[]> = {
  billing: ['estimate', 'invoice'],
  field_safety: ['safety_report'],
  time_hours: ['hours_report'],
};

export function familiesFrom(rows: unknown): DocumentFamily[] {
  if (!Array.isArray(rows)) return [];
  const families: DocumentFamily[] = [];
  for (const row of rows) {
    if (!row || typeof row !== 'object') continue;
    const { module, enabled } = row as { module?: unknown; enabled?: unknown };
    if (enabled !== true || typeof module !== 'string') continue;
    for (const family of FAMILIES_OF[module] ?? []) {
      if (!families.includes(family)) families.push(family);
    }
  }
  return families;
}

/** "Safety Report" for safety_report. */
export function familyLabel(family: string): string {
  return family
    .split('_')
    .map((word) => (word ? word[0]!.toUpperCase() + word.slice(1) : word))
    .join(' ');
}
