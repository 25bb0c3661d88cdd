// The hours tile's rules: whose hours show, how a name shrinks to fit its
// cell, and the tile's total.

export interface PersonHours {
  member_id: string;
  name: string;
  total: number;
}

export interface HoursCells {
  people: PersonHours[];
  /** People not shown, counted in the "more" cell; 0 for none. */
  more: number;
  total: number;
}

const byName = new Intl.Collator('en-CA', { sensitivity: 'base' });

/**
 * People with hours, most hours first (then by name); over 8 people the
 * first 6 and a "more" cell. The total is every person's, to two decimals.
 */
export function hoursCells(rows: readonly PersonHours[]): HoursCells {
  const people = rows
    .filter((row) => row.total > 0)
    .map((row) => ({ ...row, name: row.name.trim() === '' ? 'Unnamed' : row.name }))
    .sort((a, b) => b.total - a.total || byName.compare(a.name, b.name));
  const total = Math.round(people.reduce((sum, row) => sum + row.total, 0) * 100) / 100;
  if (people.length > 8) return { people: people.slice(0, 6), more: people.length - 6, total };
  return { people, more: 0, total };
}

export interface NameForms {
  full: string;
  /** "Ana S." */
  short: string;
  /** "AS" */
  initials: string;
}

/** The three forms of a name, longest first; a one-word name stays whole in the short form. */
export function nameForms(name: string): NameForms {
  const words = name
    .trim()
    .split(/\s+/)
    .filter((word) => word !== '');
  const first = words[0] ?? '';
  const last = words.length > 1 ? words[words.length - 1]! : '';
  const letter = (word: string) => (Array.from(word)[0] ?? '').toUpperCase();
  return {
    full: words.join(' '),
    short: last ? `${first} ${letter(last)}.` : first,
    initials: first ? `${letter(first)}${letter(last)}` : '?',
  };
}

/** The longest form that fits a cell `width` px wide at about `charWidth` px a letter. */
export function fittingName(forms: NameForms, width: number, charWidth = 7.2): string {
  const room = Math.floor(width / charWidth);
  if (forms.full.length <= room) return forms.full;
  if (forms.short.length <= room) return forms.short;
  return forms.initials;
}
