import { ApiError, SESSION_EXPIRED } from './apiError';

const SOMETHING_WENT_WRONG = 'Something went wrong.';

/** The sentence a user reads for any failure. */
export function errorText(error: unknown): string {
  if (error instanceof ApiError) {
    const message = error.message;
    switch (error.code) {
      case '42501':
        return `Not allowed: ${message}`;
      case 'P0002':
        return `Not found: ${message}`;
      case '22023':
        return `Not possible: ${message}`;
      case '23514':
        return `Blocked by a safety rule: ${message}`;
      case '23503':
        return 'Still in use: other records point at it, so it cannot be removed.';
      case '40001':
        return 'This record changed since you opened it. Copy anything you typed, reload the page to see the current version, then make your change again.';
      case '54000':
        return `Limit reached: ${message.replace(/^invite_limit: /, '')}`;
      case 'PGRST301':
      case SESSION_EXPIRED:
        return 'Your sign-in expired. Sign in again.';
      default:
        return message || SOMETHING_WENT_WRONG;
    }
  }
  if (error instanceof Error) return error.message || SOMETHING_WENT_WRONG;
  return SOMETHING_WENT_WRONG;
}
