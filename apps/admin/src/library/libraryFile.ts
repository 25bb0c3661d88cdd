// The library's file: what an export writes and an import reads. An import
// is checked whole first (size, JSON, the list of documents), then entry by
// entry (kind, key, the document checks) and searched for people's phone
// numbers and e-mail addresses, which must never reach the crews' phones.
import type { Body, DocumentForm, Kind, LibraryVersion } from './libraryRules';
import { KEY_FORM, KINDS, documentProblem, formFromBody, isKind } from './libraryRules';

export const FILE_MAX_BYTES = 2_000_000;
export const FILE_MAX_DOCUMENTS = 100;

export const FILE_TOO_BIG = 'The file is too big (2 MB at most).';
export const NOT_JSON = 'This file is not a library export (not JSON).';
export const NO_DOCUMENTS = 'No documents in this file ("templates" is empty).';
export const TOO_MANY = 'At most 100 documents per file.';

/** One document of an import file, with what keeps it out and what looks private. */
export interface ImportEntry {
  /** The kind as the file gives it, as text ("undefined" when missing). */
  recordType: string;
  /** The kind to label and preview it with: an unknown kind shows as an SWP. */
  kind: Kind;
  key: string;
  title: string;
  body: Body;
  form: DocumentForm;
  /** Why it is not imported, or "". */
  problem: string;
  warnings: string[];
}

export type ImportRead = { entries: ImportEntry[] } | { problem: string };

function objectOf(value: unknown): Body {
  return value !== null && typeof value === 'object' && !Array.isArray(value)
    ? (value as Body)
    : {};
}

const trimmed = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

// A number as North Americans write it: an optional 1 (with + and a
// separator), the area code (maybe in parentheses), three and four digits.
// The digits start and end at word boundaries, so longer runs of digits
// (dates, order numbers) are not numbers.
const PHONE = /(?:\+?\b1[ .-]?(?:\(\d{3}\)|\d{3})|\(\d{3}\)|\b\d{3})[ .-]?\d{3}[ .-]?\d{4}\b/;
// After an at sign: more than white space and at signs, a full stop and two
// letters. Tried only at each at sign (sticky), since a search from every
// character of a long paragraph would take time in its length squared.
const EMAIL_AFTER_AT = /[^\s@]+\.[A-Za-z]{2,}/y;
const NOT_SPACE_OR_AT = /[^\s@]/;

function holdsEmail(text: string): boolean {
  for (let at = text.indexOf('@'); at > -1; at = text.indexOf('@', at + 1)) {
    if (at === 0 || !NOT_SPACE_OR_AT.test(text[at - 1]!)) continue;
    EMAIL_AFTER_AT.lastIndex = at + 1;
    if (EMAIL_AFTER_AT.test(text)) return true;
  }
  return false;
}

/** Every text inside a value, however deep in objects and lists. */
function textsIn(value: unknown, found: string[] = []): string[] {
  if (typeof value === 'string') found.push(value);
  else if (Array.isArray(value)) for (const entry of value) textsIn(entry, found);
  else if (value !== null && typeof value === 'object')
    for (const entry of Object.values(value)) textsIn(entry, found);
  return found;
}

function quoted(text: string): string {
  return `"${Array.from(text).slice(0, 60).join('')}"`;
}

/** The warnings for the people's details a body seems to hold, one per text. */
export function privacyWarnings(body: Body): string[] {
  return textsIn(body).flatMap((text) => {
    if (PHONE.test(text)) return [`Looks like a phone number: ${quoted(text)}`];
    if (holdsEmail(text)) return [`Looks like an email address: ${quoted(text)}`];
    return [];
  });
}

/** What stops a file before it is read; "" when its size is fine. */
export function fileSizeProblem(bytes: number): string {
  return bytes > FILE_MAX_BYTES ? FILE_TOO_BIG : '';
}

/** The documents of an import file, or the reason the whole file is refused. */
export function readLibraryFile(text: string): ImportRead {
  let parsed: unknown;
  try {
    parsed = JSON.parse(text);
  } catch {
    return { problem: NOT_JSON };
  }
  const templates = objectOf(parsed).templates;
  if (!Array.isArray(templates) || templates.length === 0) return { problem: NO_DOCUMENTS };
  if (templates.length > FILE_MAX_DOCUMENTS) return { problem: TOO_MANY };

  const keysBefore = new Set<string>();
  const entries = templates.map((raw): ImportEntry => {
    const entry = objectOf(raw);
    const recordType = String(entry.record_type);
    const kind: Kind = isKind(entry.record_type) ? entry.record_type : 'swp';
    const key = trimmed(entry.template_key);
    const title = trimmed(entry.title);
    const body = objectOf(entry.body);
    const form = formFromBody(kind, title, body);
    let problem = '';
    if (!isKind(entry.record_type)) problem = `Unknown kind "${recordType}".`;
    else if (!KEY_FORM.test(key)) problem = 'Bad template key.';
    else if (kind === 'orientation' && key !== 'orientation')
      problem = 'The orientation must use the key "orientation".';
    else if (keysBefore.has(key)) problem = 'The same key is in the file twice.';
    else problem = documentProblem(kind, form, body);
    keysBefore.add(key);
    return { recordType, kind, key, title, body, form, problem, warnings: privacyWarnings(body) };
  });
  return { entries };
}

/** One document as the file holds it. */
interface FileDocument {
  template_key: string;
  record_type: string;
  title: string;
  body: Body;
}

/** One file of an export, ready to save. */
export interface ExportFile {
  text: string;
  documents: number;
}

function indented(text: string, spaces: string): string {
  return text.split('\n').join(`\n${spaces}`);
}

const encoder = new TextEncoder();

/**
 * The current version of every document, in files the import reads back:
 * by kind and title, as many to a file as its limits allow (100 documents,
 * 2,000,000 bytes), so a large library is never too big to bring back.
 */
export function exportFiles(versions: LibraryVersion[], exportedAt: string): ExportFile[] {
  const order = new Map<string, number>(KINDS.map((kind, at) => [kind, at]));
  const documents: FileDocument[] = versions
    .filter((version) => version.is_current && isKind(version.record_type))
    .sort(
      (a, b) =>
        (order.get(a.record_type) ?? 0) - (order.get(b.record_type) ?? 0) ||
        a.title.localeCompare(b.title) ||
        a.template_key.localeCompare(b.template_key),
    )
    .map((version) => ({
      template_key: version.template_key,
      record_type: version.record_type,
      title: version.title,
      body: version.body,
    }));

  const head = `{\n  "exported_at": ${JSON.stringify(exportedAt)},\n  "templates": [\n    `;
  const tail = '\n  ]\n}\n';
  const frame = encoder.encode(head + tail).length;
  const separator = ',\n    ';
  const files: ExportFile[] = [];
  let parts: string[] = [];
  let bytes = frame;
  const close = () => {
    files.push({ text: head + parts.join(separator) + tail, documents: parts.length });
    parts = [];
    bytes = frame;
  };
  for (const document of documents) {
    const part = indented(JSON.stringify(document, null, 2), '    ');
    const size = encoder.encode(part).length;
    if (
      parts.length === FILE_MAX_DOCUMENTS ||
      (parts.length > 0 && bytes + separator.length + size > FILE_MAX_BYTES)
    )
      close();
    bytes += size + (parts.length > 0 ? separator.length : 0);
    parts.push(part);
  }
  if (parts.length > 0) close();
  return files;
}
