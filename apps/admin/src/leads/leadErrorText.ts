// The sentence a lead page shows for a failure. The backend refuses an
// e-mail that the anti-spam law forbids with a reason code in its message;
// that reason gets its own hint, everything else the usual error text.
import { ApiError } from '../core/apiError';
import { errorText } from '../core/errorText';

export const ANTI_SPAM_HINTS: Record<string, string> = {
  no_consent: 'Use “Record how you may email” below.',
  suppressed: 'This address is on the do-not-contact list. Call instead, or ask them to email you.',
  no_mailing_address: 'Settings → Lead engine → Sender details.',
  no_reply_to: 'Settings → Lead engine → Sender details.',
  daily_limit: 'The limit protects every company’s email reputation.',
};

const ANTI_SPAM = /casl_([a-z_]+):\s*([\s\S]*)$/;

export function leadErrorText(error: unknown): string {
  if (error instanceof ApiError && error.code === '23514') {
    const match = ANTI_SPAM.exec(error.message);
    if (match) return `${match[2]} ${ANTI_SPAM_HINTS[match[1]!] ?? ''}`.trim();
  }
  return errorText(error);
}
