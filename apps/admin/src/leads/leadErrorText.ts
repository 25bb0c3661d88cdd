// The sentence a lead page shows for a failure: an anti-spam refusal with its
// hint, everything else the usual error text.
import { errorText } from '../core/errorText';
import { antiSpamText } from '../lead-email/antiSpam';

export function leadErrorText(error: unknown): string {
  return antiSpamText(error) ?? errorText(error);
}
