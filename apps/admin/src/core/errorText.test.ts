import { describe, expect, it } from 'vitest';
import { ApiError } from './apiError';
import { errorText } from './errorText';

describe('errorText', () => {
  it.each([
    ['42501', 'no role', 'Not allowed: no role'],
    ['P0002', 'no such invoice', 'Not found: no such invoice'],
    ['22023', 'bad photo path', 'Not possible: bad photo path'],
    ['23514', 'hours over 24', 'Blocked by a safety rule: hours over 24'],
    ['23503', 'fk', 'Still in use: other records point at it, so it cannot be removed.'],
    [
      '40001',
      'stale',
      'This record changed since you opened it. Copy anything you typed, reload the page to see the current version, then make your change again.',
    ],
    [
      '54000',
      'invite_limit: Ten open invites at most.',
      'Limit reached: Ten open invites at most.',
    ],
    ['54000', 'Too many rows.', 'Limit reached: Too many rows.'],
    ['PGRST301', 'JWT expired', 'Your sign-in expired. Sign in again.'],
    ['session_expired', 'Not signed in.', 'Your sign-in expired. Sign in again.'],
    ['P0001', 'invite_limit: Ten open invites at most.', 'invite_limit: Ten open invites at most.'],
    ['500', 'HTTP 500', 'HTTP 500'],
  ])('words code %s with %j', (code, message, expected) => {
    expect(errorText(new ApiError(message, code, 400))).toBe(expected);
  });

  it.each([
    ['a plain error', new Error('Type your email address.'), 'Type your email address.'],
    ['a network failure', new TypeError('Failed to fetch'), 'Failed to fetch'],
    ['an error without a message', new Error(''), 'Something went wrong.'],
    ['a text', 'boom', 'Something went wrong.'],
    ['nothing', undefined, 'Something went wrong.'],
  ])('words %s', (_case, error, expected) => {
    expect(errorText(error)).toBe(expected);
  });
});
