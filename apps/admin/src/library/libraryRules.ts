// The safety library's own rules: the four kinds, keys and item ids made
// from titles, the editing form and the body it becomes, and the checks a
// document passes before it is published (from the editor or from a file).

import { timeStamp } from '../core/dates';

export type Kind = 'orientation' | 'swp' | 'toolbox' | 'inspection';

export const KINDS: readonly Kind[] = ['orientation', 'swp', 'toolbox', 'inspection'];

export const KIND_LABEL: Record<Kind, string> = {
  orientation: 'Orientation',
  swp: 'Safe work procedures (SWP)',
  toolbox: 'Toolbox talks',
  inspection: 'Inspection checklists',
};

export const KIND_HELP: Record<Kind, string> = {
  orientation: 'Every new worker signs it before clock-in and forms unlock on the phone.',
  swp: 'Shown as "to sign" to everyone (required) or to the trades you list. They do not lock the phone.',
  toolbox: 'The foreman reads one with the crew; each person signs on his phone.',
  inspection: 'Pass / fail items per equipment type.',
};

/** The words after "New " on the button that starts a document of the kind. */
export const NEW_LABEL: Record<Kind, string> = {
  orientation: 'orientation',
  swp: 'SWP',
  toolbox: 'toolbox talk',
  inspection: 'checklist',
};

export function isKind(value: unknown): value is Kind {
  return typeof value === 'string' && (KINDS as readonly string[]).includes(value);
}

export type Body = Record<string, unknown>;

/** One published version of a document, as the library list reads it. */
export interface LibraryVersion {
  id: string;
  template_key: string;
  record_type: string;
  version: number;
  title: string;
  body: Body;
  is_current: boolean;
  created_at: string | null;
}

export interface ChecklistItem {
  id: string;
  label: string;
}

export const TITLE_MAX = 200;
export const SECTION_TITLE_MAX = 200;
export const ACKNOWLEDGEMENT_MAX = 300;
export const EQUIPMENT_MAX = 80;
export const ITEM_MAX = 200;
export const ITEMS_MAX = 50;
export const TRADE_MAX = 60;
export const BODY_MAX_BYTES = 200_000;
const ITEM_ID_MAX = 70;
const KEY_SLUG_MAX = 40;

/** 1 to 60 characters: a lower-case letter or digit, then those, "_", "." or "-". */
export const KEY_FORM = /^[a-z0-9][a-z0-9._-]{0,59}$/;

/** Characters as a person counts them (code points), not UTF-16 units. */
export function characters(text: string): number {
  let count = 0;
  for (const _ of text) count += 1;
  return count;
}

function cutCharacters(text: string, limit: number): string {
  return Array.from(text).slice(0, limit).join('');
}

/**
 * A text as a key or id part: accents dropped, lower case, every run of
 * other characters one "-", at most `limit` characters; "item" when nothing
 * is left.
 */
export function slug(text: string, limit: number): string {
  const plain = text
    .normalize('NFKD')
    .replace(/[\u0300-\u036f]/g, '')
    .toLowerCase()
    .replace(/[^a-z0-9]+/g, '-')
    .replace(/^-+|-+$/g, '');
  const cut = plain.slice(0, limit).replace(/-+$/, '');
  return cut === '' ? 'item' : cut;
}

/** `base`, or `base-2`, `base-3`… : the first that is not taken. */
function firstFree(base: string, taken: ReadonlySet<string>): string {
  if (!taken.has(base)) return base;
  for (let n = 2; ; n += 1) {
    const candidate = `${base}-${n}`;
    if (!taken.has(candidate)) return candidate;
  }
}

/** The key of a new document: unique among every key loaded, old versions included. */
export function newTemplateKey(kind: Kind, title: string, existing: Iterable<string>): string {
  if (kind === 'orientation') return 'orientation';
  return firstFree(`${kind}.${slug(title, KEY_SLUG_MAX)}`, new Set(existing));
}

/**
 * Ids for a checklist's labels. An item whose label was in the previous
 * version keeps that item's id, so answers on the phones stay with their
 * item when the list is reordered; the others get the slug of their label.
 * Kept ids are settled first: a new label whose slug happens to be a kept
 * id takes the next free one instead of taking it away.
 */
export function checklistItems(labels: string[], previous: ChecklistItem[]): ChecklistItem[] {
  const taken = new Set<string>();
  const unclaimed = [...previous];
  const ids: Array<string | null> = labels.map((label) => {
    const at = unclaimed.findIndex((item) => item.label === label && !taken.has(item.id));
    if (at < 0) return null;
    const id = unclaimed[at]!.id;
    unclaimed.splice(at, 1);
    taken.add(id);
    return id;
  });
  return labels.map((label, at) => {
    const kept = ids[at];
    if (kept) return { id: kept, label };
    const id = firstFree(slug(label, ITEM_ID_MAX), taken);
    taken.add(id);
    return { id, label };
  });
}

/** Lines of a list box: white space squeezed, ends trimmed, empty lines gone. */
export function cleanLines(text: string): string[] {
  return text
    .split(/\r\n|\r|\n/)
    .map((line) => line.replace(/\s+/g, ' ').trim())
    .filter((line) => line !== '');
}

/** Trade names from "Framer, Labourer" or one per line, each once. */
export function cleanTrades(text: string): string[] {
  const seen = new Set<string>();
  const trades: string[] = [];
  for (const trade of cleanLines(text.replace(/,/g, '\n'))) {
    // Matching ignores case, so "framer" after "Framer" names nobody new.
    const same = trade.toLowerCase();
    if (seen.has(same)) continue;
    seen.add(same);
    trades.push(trade);
  }
  return trades;
}

export interface SectionForm {
  /** Kept from an earlier version; never shown. */
  key: string;
  title: string;
  text: string;
  /** The bullet list, one point per line. */
  items: string;
}

export interface DocumentForm {
  title: string;
  sections: SectionForm[];
  acknowledgement: string;
  everyWorker: boolean;
  /** Trade names as typed, separated by commas or lines. */
  trades: string;
  equipmentType: string;
  /** Checklist labels, one per line. */
  items: string;
}

export const emptySection = (): SectionForm => ({ key: '', title: '', text: '', items: '' });

export function emptyForm(kind: Kind): DocumentForm {
  return {
    title: '',
    sections: kind === 'inspection' ? [] : [emptySection()],
    acknowledgement: '',
    everyWorker: kind === 'swp',
    trades: '',
    equipmentType: '',
    items: '',
  };
}

const textOf = (value: unknown): string => (typeof value === 'string' ? value : '');

function objectOf(value: unknown): Body {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Body)
    : {};
}

function textsOf(value: unknown): string[] {
  return Array.isArray(value)
    ? value.filter((entry): entry is string => typeof entry === 'string')
    : [];
}

/** A body's checklist, keeping only items that have a text label. */
export function bodyItems(body: Body): ChecklistItem[] {
  if (!Array.isArray(body.items)) return [];
  return body.items.flatMap((entry) => {
    const item = objectOf(entry);
    return typeof item.label === 'string' ? [{ id: textOf(item.id), label: item.label }] : [];
  });
}

/** The form for a document that exists: its title and body, as the editor shows them. */
export function formFromBody(kind: Kind, title: string, body: Body): DocumentForm {
  const form = emptyForm(kind);
  form.title = title;
  if (kind === 'inspection') {
    form.equipmentType = textOf(body.equipment_type);
    form.items = bodyItems(body)
      .map((item) => item.label)
      .join('\n');
    return form;
  }
  const sections = Array.isArray(body.sections) ? body.sections.map(objectOf) : [];
  form.sections =
    sections.length === 0
      ? [emptySection()]
      : sections.map((section) => ({
          key: textOf(section.key),
          title: textOf(section.title),
          text: textOf(section.text),
          items: textsOf(section.items).join('\n'),
        }));
  form.acknowledgement = textOf(body.acknowledgement);
  if (kind === 'swp') {
    form.everyWorker = body.required === true;
    form.trades = textsOf(body.trades).join(', ');
  }
  return form;
}

/** The body to publish: the previous body with what the form edits set anew. */
export function buildBody(kind: Kind, form: DocumentForm, previous: Body = {}): Body {
  const body: Body = { ...previous };
  if (kind === 'inspection') {
    body.equipment_type = form.equipmentType.trim();
    body.items = checklistItems(cleanLines(form.items), bodyItems(previous));
    return body;
  }
  body.sections = form.sections.flatMap((section) => {
    const title = section.title.trim();
    const text = section.text.trim();
    const items = cleanLines(section.items);
    if (title === '' && text === '' && items.length === 0) return [];
    const built: Body = {};
    if (section.key.trim() !== '') built.key = section.key.trim();
    built.title = title;
    if (text !== '') built.text = text;
    if (items.length > 0) built.items = items;
    return [built];
  });
  if (kind === 'orientation') {
    const sentence = form.acknowledgement.trim();
    if (sentence === '') delete body.acknowledgement;
    else body.acknowledgement = sentence;
  }
  if (kind === 'swp') {
    body.required = form.everyWorker;
    body.trades = cleanTrades(form.trades);
  }
  return body;
}

/** Bytes of a value as compact JSON in UTF-8, the way the backend measures a body. */
export function jsonBytes(value: unknown): number {
  return new TextEncoder().encode(JSON.stringify(value)).length;
}

/** The first thing that keeps the document from being published, or "". */
export function documentProblem(kind: Kind, form: DocumentForm, previous: Body = {}): string {
  const title = form.title.trim();
  if (title === '') return 'Type a title.';
  if (characters(title) > TITLE_MAX) return 'The title is too long (200 characters at most).';
  if (kind === 'inspection') {
    if (form.equipmentType.trim() === '') return 'Type the equipment type (e.g. Ladder).';
    const items = cleanLines(form.items);
    if (items.length < 1 || items.length > ITEMS_MAX)
      return 'A checklist needs 1 to 50 items, one per line.';
    if (items.some((item) => characters(item) > ITEM_MAX))
      return 'An item is too long (200 characters at most).';
  } else {
    const filled = form.sections.filter(
      (section) =>
        section.title.trim() !== '' ||
        section.text.trim() !== '' ||
        cleanLines(section.items).length > 0,
    );
    if (filled.length === 0) return 'Add at least one section with text or a list.';
    if (filled.some((section) => section.title.trim() === ''))
      return 'Every section needs a title.';
    if (kind === 'swp') {
      const trades = cleanTrades(form.trades);
      if (!form.everyWorker && trades.length === 0)
        return 'Tick "Every worker" or list at least one trade.';
      if (trades.some((trade) => characters(trade) > TRADE_MAX))
        return 'A trade name is too long (60 characters at most).';
    }
  }
  // The backend refuses a larger body too; a checklist read from a file may
  // carry a long equipment type or extra fields, so every kind is measured.
  if (jsonBytes(buildBody(kind, form, previous)) > BODY_MAX_BYTES)
    return 'The document is too long (200 KB at most).';
  return '';
}

/** Who must sign an SWP, as its body says: "Every worker" or "Trades: …". */
export function swpAudience(body: Body): string {
  if (body.required === true) return 'Every worker';
  const trades = textsOf(body.trades);
  return `Trades: ${trades.length > 0 ? trades.join(', ') : '—'}`;
}

/** The sections of a body for a preview: title, paragraph and points. */
export interface PreviewSection {
  title: string;
  text: string;
  items: string[];
}

export function previewSections(body: Body): PreviewSection[] {
  const sections = Array.isArray(body.sections) ? body.sections.map(objectOf) : [];
  return sections.map((section) => ({
    title: textOf(section.title),
    text: textOf(section.text),
    items: textsOf(section.items),
  }));
}

/** When a version was published, as a time stamp in the company's zone; "—" when unknown. */
export function publishedText(time: string | null | undefined, timeZone: string): string {
  return timeStamp(time, { timeZone });
}

/** The version number a publication answered, or "?" when the answer has none. */
export function versionOf(answer: unknown): number | '?' {
  const version =
    answer !== null && typeof answer === 'object'
      ? (answer as { version?: unknown }).version
      : null;
  return typeof version === 'number' ? version : '?';
}
