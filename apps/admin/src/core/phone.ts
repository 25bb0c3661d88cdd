// Phone numbers are stored as +1 and ten digits (or + and the international
// number), with " ext. " and the extension when there is one.

export const PHONE_PROBLEM =
  'Enter a full phone number, such as (604) 555-0123, or +country code and number.';

export interface ParsedPhone {
  number: string;
  extension: string;
  /** Empty when the entry is good. */
  problem: string;
}

const EXTENSION = /\s*(?:ext\.?|x|#)\s*(\d{1,6})$/i;
const NORTH_AMERICAN = /^[2-9]\d{2}[2-9]\d{6}$/;
const INTERNATIONAL = /^\+[2-9]\d{6,14}$/;

/** Splits a trailing extension off a typed phone text. */
export function splitExtension(text: string): { main: string; extension: string } {
  const trimmed = text.trim();
  const match = EXTENSION.exec(trimmed);
  if (!match) return { main: trimmed, extension: '' };
  return { main: trimmed.slice(0, match.index).trim(), extension: match[1]! };
}

export function parsePhone(text: string): ParsedPhone {
  if (text.trim() === '') return { number: '', extension: '', problem: '' };
  const { main, extension } = splitExtension(text);
  const digits = main.replace(/[\s().-]/g, '');
  if (NORTH_AMERICAN.test(digits)) return { number: `+1${digits}`, extension, problem: '' };
  const national = /^\+?1(\d{10})$/.exec(digits)?.[1];
  if (national && NORTH_AMERICAN.test(national)) {
    return { number: `+1${national}`, extension, problem: '' };
  }
  if (INTERNATIONAL.test(digits)) return { number: digits, extension, problem: '' };
  return { number: '', extension, problem: PHONE_PROBLEM };
}

function withExtension(number: string, extension: string): string {
  return extension ? `${number} ext. ${extension}` : number;
}

/** What is saved: the clean number, or the trimmed text when it could not be read. */
export function phoneStored(text: string): string {
  const phone = parsePhone(text);
  if (phone.problem) return text.trim();
  return phone.number ? withExtension(phone.number, phone.extension) : '';
}

/** (604) 555-0123 ext. 12; an unreadable text is shown as it is. */
export function phoneDisplay(text: string | null | undefined): string {
  if (!text || text.trim() === '') return '';
  const phone = parsePhone(text);
  if (phone.problem) return text;
  const national = /^\+1(\d{3})(\d{3})(\d{4})$/.exec(phone.number);
  const shown = national ? `(${national[1]}) ${national[2]}-${national[3]}` : phone.number;
  return withExtension(shown, phone.extension);
}
