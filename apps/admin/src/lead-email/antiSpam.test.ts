import { describe, expect, it } from 'vitest';
import { ApiError } from '../core/apiError';
import { leadErrorText } from '../leads/leadErrorText';
import { antiSpamText } from './antiSpam';

describe('anti-spam error text', () => {
  it.each([
    [
      'no_consent',
      'There is no valid consent on record to email a@x.test.',
      'Use “Record how you may email” below.',
    ],
    [
      'suppressed',
      'a@x.test may not be emailed.',
      'This address is on the do-not-contact list. Call instead, or ask them to email you.',
    ],
    ['no_mailing_address', 'No mailing address.', 'Settings → Lead engine → Sender details.'],
    ['no_reply_to', 'No reply-to.', 'Settings → Lead engine → Sender details.'],
    ['daily_limit', 'Limit reached.', 'The limit protects every company’s email reputation.'],
  ])('%s: the text, then its hint', (code, text, hint) => {
    const error = new ApiError(`casl_${code}: ${text}`, '23514', 400);
    expect(antiSpamText(error)).toBe(`${text} ${hint}`);
    expect(leadErrorText(error)).toBe(`${text} ${hint}`);
  });

  it('gives another code no hint', () => {
    expect(antiSpamText(new ApiError('casl_constructor: Odd. ', '23514', 400))).toBe('Odd.');
  });

  it('leaves other errors to the usual error text', () => {
    expect(antiSpamText(new ApiError('casl_no_consent: x', '22023', 400))).toBeNull();
    expect(
      antiSpamText(new ApiError('this lead became a project, so it stays Won.', '23514', 400)),
    ).toBeNull();
    expect(antiSpamText(new Error('casl_no_consent: x'))).toBeNull();
  });
});
