/** Every failure of a backend call. `code` is a Postgres, PostgREST or Auth code, or the HTTP status as text. */
export class ApiError extends Error {
  readonly code: string;
  readonly status: number;

  constructor(message: string, code: string, status: number) {
    super(message);
    this.name = 'ApiError';
    this.code = code;
    this.status = status;
  }
}

export const SESSION_EXPIRED = 'session_expired';
