export const EMAIL_REQUIRED = 'Enter an email address.';
export const EMAIL_PROBLEM = 'Enter one email address, such as office@example.test.';

const LOCAL = "[\\p{L}0-9!#$%&'*+/=?^_`{|}~.-]+";
const LABEL = '[\\p{L}0-9](?:[\\p{L}0-9-]*[\\p{L}0-9])?';
const ADDRESS = new RegExp(`^${LOCAL}@${LABEL}(?:\\.${LABEL})+$`, 'u');

/** The problem of an e-mail entry; empty when it is good. */
export function emailProblem(text: string, required = false): string {
  const email = text.trim();
  if (email === '') return required ? EMAIL_REQUIRED : '';
  if (email.length > 254 || !ADDRESS.test(email)) return EMAIL_PROBLEM;
  if (email.startsWith('.') || email.includes('..') || email.includes('.@')) return EMAIL_PROBLEM;
  return '';
}

/** Trimmed, with the domain in lower case; the local part keeps its case. */
export function emailStored(text: string): string {
  const email = text.trim();
  const at = email.lastIndexOf('@');
  return at < 0 ? email : email.slice(0, at + 1) + email.slice(at + 1).toLowerCase();
}
