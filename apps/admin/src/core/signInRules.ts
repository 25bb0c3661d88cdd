import type { BuildMode } from './settings';

export const TYPE_EMAIL = 'Type your email address.';
export const TEST_ACCOUNTS_ONLY = 'Test app: use a seeded fake @example.test account only.';
export const TYPE_CODE = 'Type the 6 numbers from the email.';
export const TEST_DOMAIN = '@example.test';

export type Checked<T> = { ok: true; value: T } | { ok: false; problem: string };

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

/** The sign-in e-mail rule: answers the trimmed, lower-case address. */
export function checkSignInEmail(text: string, mode: BuildMode): Checked<string> {
  const email = text.trim().toLowerCase();
  if (!EMAIL.test(email)) return { ok: false, problem: TYPE_EMAIL };
  if (mode === 'test' && !email.endsWith(TEST_DOMAIN)) {
    return { ok: false, problem: TEST_ACCOUNTS_ONLY };
  }
  return { ok: true, value: email };
}

/** The sign-in code rule: answers the code's digits. */
export function checkSignInCode(text: string): Checked<string> {
  const digits = text.replace(/\D/g, '');
  if (digits.length < 6 || digits.length > 10) return { ok: false, problem: TYPE_CODE };
  return { ok: true, value: digits };
}

export interface StartFragments {
  inviteToken: string | null;
  unsubscribeToken: string | null;
}

const INVITE = /^#invite=([0-9a-f]{32})$/;
const UNSUBSCRIBE = /^#unsubscribe=([0-9a-f-]{36}\.[A-Za-z0-9_-]{32})$/;

/** The invite and unsubscribe tokens of the page address, read once at start. */
export function readStartFragments(hash: string): StartFragments {
  const fragment = hash.trim();
  return {
    inviteToken: INVITE.exec(fragment)?.[1] ?? null,
    unsubscribeToken: UNSUBSCRIBE.exec(fragment)?.[1] ?? null,
  };
}
