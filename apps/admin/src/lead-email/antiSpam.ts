// The anti-spam law's refusals: the backend refuses an e-mail the law
// forbids with code 23514 and "casl_{code}: {text}" in its message. Every
// lead-engine page shows that text with the hint for its code.
import { ApiError } from '../core/apiError';

export const ANTI_SPAM_HINTS: Record<string, string> = {
  no_consent: 'Use “Record how you may email” below.',
  suppressed: 'This address is on the do-not-contact list. Call instead, or ask them to email you.',
  no_mailing_address: 'Settings → Lead engine → Sender details.',
  no_reply_to: 'Settings → Lead engine → Sender details.',
  daily_limit: 'The limit protects every company’s email reputation.',
};

const HINTS = new Map(Object.entries(ANTI_SPAM_HINTS));
const ANTI_SPAM = /casl_([a-z_]+):\s*([\s\S]*)$/;

/** The refusal's text and its hint; null when the error is not an anti-spam refusal. */
export function antiSpamText(error: unknown): string | null {
  if (!(error instanceof ApiError) || error.code !== '23514') return null;
  const match = ANTI_SPAM.exec(error.message);
  if (!match) return null;
  return `${match[2]!.trim()} ${HINTS.get(match[1]!) ?? ''}`.trim();
}
