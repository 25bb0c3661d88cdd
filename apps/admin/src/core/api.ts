import { ApiError, SESSION_EXPIRED } from './apiError';
import type { BuildMode, ConnectionSettings } from './settings';
import { settingsProblem } from './settings';
import { checkSignInCode, checkSignInEmail } from './signInRules';

export interface Session {
  accessToken: string;
  refreshToken: string;
  /** Milliseconds since 1970. */
  expiresAt: number;
  userId: string;
  email: string;
}

export type SessionEvent = 'signin' | 'refresh' | 'expired' | 'signout';
export type SessionListener = (event: SessionEvent, session: Session | null) => void;

export interface BackendClient {
  readonly mode: BuildMode;
  select<Row = Record<string, unknown>>(table: string, q: string): Promise<Row[]>;
  insert(table: string, rows: object | object[]): Promise<void>;
  update<Row = Record<string, unknown>>(table: string, q: string, patch: object): Promise<Row[]>;
  remove<Row = Record<string, unknown>>(table: string, q: string): Promise<Row[]>;
  count(table: string, q: string): Promise<number>;
  rpc<Answer = unknown>(name: string, params?: object): Promise<Answer>;
  invoke<Answer = unknown>(name: string, body?: unknown): Promise<Answer>;
  /**
   * Calls a server function whose answer is long and made while it is sent
   * (the company's export); `onPiece` gets each piece of it as it arrives,
   * and the next is read only once it has settled.
   */
  invokeStream(
    name: string,
    body: unknown,
    onPiece: (piece: Uint8Array) => Promise<void> | void,
  ): Promise<void>;
  photoUrl(path: string): Promise<string>;
  /** Sends a receipt; `onProgress` hears the share sent so far, 0 to 1. */
  uploadReceipt(path: string, file: Blob, onProgress?: (sent: number) => void): Promise<void>;
  receiptUrl(path: string): Promise<string>;
  signIn(email: string, password: string): Promise<Session>;
  sendCode(email: string): Promise<void>;
  verifyCode(email: string, code: string): Promise<Session>;
  resume(refreshToken: string): Promise<Session>;
  signOut(): Promise<void>;
  session(): Session | null;
  onSession(listener: SessionListener | null): void;
}

export interface ClientDeps {
  fetch?: (input: string, init: RequestInit) => Promise<Response>;
  now?: () => number;
  /** Overrides both time limits (tests). */
  timeLimitMs?: number;
  /**
   * Makes the request object of uploads that report progress (fetch cannot
   * tell how much of a body has gone). Without it, and with `fetch` given,
   * uploads go through `fetch` and report nothing.
   */
  request?: () => XMLHttpRequest;
}

/** Renewal starts this long before the access token runs out. */
export const RENEW_BEFORE_MS = 60_000;
/** No call waits longer than this for its whole answer. */
export const REQUEST_TIME_LIMIT_MS = 30_000;
/** A long answer that sends nothing for this long has stalled. */
export const STREAM_STALL_MS = 60_000;
/** Receipts may be large photos sent over an office's slow upload line. */
export const UPLOAD_TIME_LIMIT_MS = 300_000;
export const TIMED_OUT =
  'The backend did not answer in time. Check the internet connection and try again.';
export const TIMED_OUT_CODE = 'timeout';
const LINK_SECONDS = 300;

const HEX_GROUP = '[0-9a-f-]{36}';
const PHOTO_PATH = new RegExp(`^${HEX_GROUP}/${HEX_GROUP}/${HEX_GROUP}$`);
const RECEIPT_PATH = new RegExp(`^${HEX_GROUP}/${HEX_GROUP}/([A-Za-z0-9._-]{1,80})$`);

export function isPhotoPath(path: string): boolean {
  return PHOTO_PATH.test(path);
}

export function isReceiptPath(path: string): boolean {
  const name = RECEIPT_PATH.exec(path)?.[1];
  // "." and ".." would be folded away by the URL parser and name another object.
  return name !== undefined && name !== '.' && name !== '..';
}

/**
 * Whether a failed renewal means the backend no longer takes the refresh
 * token. A server error, a rate limit or a timed-out request says nothing
 * about the token, so the session stays and the next call tries again.
 */
export function renewalRefused(status: number): boolean {
  return status >= 400 && status < 500 && status !== 408 && status !== 429;
}

/** True when a call made at `now` must renew the session first. */
export function needsRenewal(session: Session, now: number): boolean {
  return now > session.expiresAt - RENEW_BEFORE_MS;
}

async function readBody(response: Response): Promise<unknown> {
  const text = await response.text();
  if (text === '') return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return text;
  }
}

function field(body: unknown, name: string): unknown {
  if (body && typeof body === 'object' && !Array.isArray(body)) {
    return (body as Record<string, unknown>)[name];
  }
  return undefined;
}

function textField(body: unknown, name: string): string | undefined {
  const value = field(body, name);
  return typeof value === 'string' && value !== '' ? value : undefined;
}

function codeField(body: unknown, name: string): string | undefined {
  const value = field(body, name);
  if (typeof value === 'string' && value !== '') return value;
  if (typeof value === 'number') return String(value);
  return undefined;
}

function callFailure(body: unknown, status: number, messageField: string): ApiError {
  return new ApiError(
    textField(body, messageField) ?? `HTTP ${status}`,
    codeField(body, 'code') ?? String(status),
    status,
  );
}

function authFailure(body: unknown, status: number, fallback: string): ApiError {
  return new ApiError(
    textField(body, 'msg') ?? textField(body, 'error_description') ?? fallback,
    codeField(body, 'error_code') ?? String(status),
    status,
  );
}

function sessionFrom(body: unknown, receivedAt: number): Session | null {
  const user = field(body, 'user');
  const accessToken = textField(body, 'access_token');
  const refreshToken = textField(body, 'refresh_token');
  const userId = textField(user, 'id');
  if (!accessToken || !refreshToken || !userId) return null;
  const expiresIn = field(body, 'expires_in');
  const seconds = typeof expiresIn === 'number' && Number.isFinite(expiresIn) ? expiresIn : 3600;
  const email = field(user, 'email');
  return {
    accessToken,
    refreshToken,
    expiresAt: receivedAt + seconds * 1000,
    userId,
    email: typeof email === 'string' ? email : '',
  };
}

function checked<T>(result: { ok: true; value: T } | { ok: false; problem: string }): T {
  if (!result.ok) throw new Error(result.problem);
  return result.value;
}

/**
 * The page's one gateway to the backend. Refuses to exist with settings that
 * must never reach users (missing values, a secret key, production on dev).
 */
export function createClient(settings: ConnectionSettings, deps: ClientDeps = {}): BackendClient {
  const problem = settingsProblem(settings);
  if (problem) throw new Error(problem);

  const base = settings.backendUrl;
  const key = settings.publishableKey;
  const mode = settings.mode;
  const send = deps.fetch ?? ((input: string, init: RequestInit) => globalThis.fetch(input, init));
  const now = deps.now ?? (() => Date.now());
  const requestLimit = deps.timeLimitMs ?? REQUEST_TIME_LIMIT_MS;
  const uploadLimit = deps.timeLimitMs ?? UPLOAD_TIME_LIMIT_MS;
  const makeRequest =
    deps.request ??
    (!deps.fetch && typeof XMLHttpRequest === 'function' ? () => new XMLHttpRequest() : null);

  let current: Session | null = null;
  let listener: SessionListener | null = null;
  // Calls that find the token near its end share one renewal: the backend
  // rotates refresh tokens, so a second renewal with the same one would fail.
  let renewal: Promise<Session> | null = null;
  // Bumped by every sign-in and sign-out, so a renewal that was under way
  // then cannot bring back a session the person has left.
  let epoch = 0;

  function emit(event: SessionEvent): void {
    listener?.(event, current);
  }

  /**
   * Sends one request and reads its answer within a time limit. The race
   * matters as much as the abort: a stalled body or a fetch that ignores the
   * signal must not keep a screen waiting either.
   */
  async function exchange(
    url: string,
    init: RequestInit,
    options: { limitMs?: number; readAnswer?: boolean } = {},
  ): Promise<{ response: Response; body: unknown }> {
    const controller = new AbortController();
    let timer: ReturnType<typeof setTimeout> | undefined;
    const late = new Promise<never>((_, reject) => {
      timer = setTimeout(() => {
        controller.abort();
        reject(new ApiError(TIMED_OUT, TIMED_OUT_CODE, 0));
      }, options.limitMs ?? requestLimit);
    });
    const answer = (async () => {
      const response = await send(url, { ...init, signal: controller.signal });
      const body = options.readAnswer === false ? undefined : await readBody(response);
      return { response, body };
    })();
    try {
      return await Promise.race([answer, late]);
    } finally {
      clearTimeout(timer);
    }
  }

  function authHeaders(): Record<string, string> {
    return { apikey: key, 'Content-Type': 'application/json' };
  }

  async function authPost(path: string, body: unknown, fallback: string): Promise<unknown> {
    const { response, body: answer } = await exchange(`${base}/auth/v1/${path}`, {
      method: 'POST',
      headers: authHeaders(),
      body: JSON.stringify(body),
    });
    if (!response.ok) throw authFailure(answer, response.status, fallback);
    return answer;
  }

  function takeSession(answer: unknown, receivedAt: number, fallback: string): Session {
    const session = sessionFrom(answer, receivedAt);
    if (!session) throw new ApiError(fallback, '502', 502);
    return session;
  }

  async function renew(refreshToken: string): Promise<Session> {
    const started = epoch;
    const { response, body: answer } = await exchange(
      `${base}/auth/v1/token?grant_type=refresh_token`,
      {
        method: 'POST',
        headers: authHeaders(),
        body: JSON.stringify({ refresh_token: refreshToken }),
      },
    );
    const receivedAt = now();
    if (epoch !== started) throw new ApiError('Not signed in.', SESSION_EXPIRED, 401);
    if (!response.ok && !renewalRefused(response.status)) {
      throw authFailure(answer, response.status, `HTTP ${response.status}`);
    }
    const session = response.ok ? sessionFrom(answer, receivedAt) : null;
    if (!session) {
      current = null;
      emit('expired');
      throw new ApiError('Your sign-in expired.', SESSION_EXPIRED, 401);
    }
    current = session;
    emit('refresh');
    return session;
  }

  function sharedRenewal(refreshToken: string): Promise<Session> {
    if (!renewal) {
      renewal = renew(refreshToken).finally(() => {
        renewal = null;
      });
    }
    return renewal;
  }

  async function accessToken(): Promise<string> {
    const session = current;
    if (!session) throw new ApiError('Not signed in.', SESSION_EXPIRED, 401);
    if (!needsRenewal(session, now())) return session.accessToken;
    return (await sharedRenewal(session.refreshToken)).accessToken;
  }

  async function authorised(
    method: string,
    path: string,
    options: {
      body?: BodyInit;
      headers?: Record<string, string>;
      messageField?: string;
      limitMs?: number;
    } = {},
  ): Promise<{ body: unknown; response: Response }> {
    const token = await accessToken();
    const headers = new Headers({
      apikey: key,
      Authorization: `Bearer ${token}`,
      'Content-Type': 'application/json',
    });
    for (const [name, value] of Object.entries(options.headers ?? {})) headers.set(name, value);
    const init: RequestInit = { method, headers };
    if (options.body !== undefined) init.body = options.body;
    const { response, body } = await exchange(`${base}${path}`, init, {
      limitMs: options.limitMs ?? requestLimit,
    });
    if (!response.ok) throw callFailure(body, response.status, options.messageField ?? 'message');
    return { body, response };
  }

  /**
   * An authorised upload whose progress is heard as it goes. Same headers,
   * time limit and failures as the calls through `fetch`.
   */
  async function uploadWithProgress(
    path: string,
    body: Blob,
    headers: Record<string, string>,
    onProgress: (sent: number) => void,
  ): Promise<void> {
    const token = await accessToken();
    const request = makeRequest!();
    const answer = await new Promise<{ status: number; body: unknown }>((resolve, reject) => {
      request.open('POST', `${base}${path}`);
      request.setRequestHeader('apikey', key);
      request.setRequestHeader('Authorization', `Bearer ${token}`);
      for (const [name, value] of Object.entries(headers)) request.setRequestHeader(name, value);
      request.timeout = uploadLimit;
      request.upload.onprogress = (event) => {
        if (event.lengthComputable && event.total > 0) onProgress(event.loaded / event.total);
      };
      request.onload = () => {
        const text = request.responseText;
        let parsed: unknown = undefined;
        if (text !== '') {
          try {
            parsed = JSON.parse(text) as unknown;
          } catch {
            parsed = text;
          }
        }
        resolve({ status: request.status, body: parsed });
      };
      // The same failures a fetch would give, so the error texts match.
      request.onerror = () => reject(new TypeError('Failed to fetch'));
      request.ontimeout = () => reject(new ApiError(TIMED_OUT, TIMED_OUT_CODE, 0));
      request.send(body);
    });
    if (answer.status < 200 || answer.status > 299) {
      throw callFailure(answer.body, answer.status, 'message');
    }
    onProgress(1);
  }

  function json(value: unknown): string {
    return JSON.stringify(value ?? {});
  }

  function rows<Row>(body: unknown): Row[] {
    return Array.isArray(body) ? (body as Row[]) : [];
  }

  async function signedLink(bucket: string, path: string, missing: string): Promise<string> {
    const { body } = await authorised('POST', `/storage/v1/object/sign/${bucket}/${path}`, {
      body: json({ expiresIn: LINK_SECONDS }),
    });
    const signed = textField(body, 'signedURL');
    if (!signed) throw new ApiError(missing, '404', 404);
    return `${base}/storage/v1${signed}`;
  }

  function badReceiptPath(path: string): void {
    if (!isReceiptPath(path)) throw new ApiError('bad receipt path', '22023', 400);
  }

  return {
    mode,

    async select<Row>(table: string, q: string): Promise<Row[]> {
      const { body } = await authorised('GET', `/rest/v1/${table}?${q}`);
      return rows<Row>(body);
    },

    async insert(table, value) {
      await authorised('POST', `/rest/v1/${table}`, {
        body: json(value),
        headers: { Prefer: 'return=minimal' },
      });
    },

    async update<Row>(table: string, q: string, patch: object): Promise<Row[]> {
      const { body } = await authorised('PATCH', `/rest/v1/${table}?${q}`, {
        body: json(patch),
        headers: { Prefer: 'return=representation' },
      });
      const changed = rows<Row>(body);
      if (changed.length === 0) {
        throw new ApiError(
          'nothing was changed (not found, or your role cannot change it)',
          '42501',
          403,
        );
      }
      return changed;
    },

    async remove<Row>(table: string, q: string): Promise<Row[]> {
      const { body } = await authorised('DELETE', `/rest/v1/${table}?${q}`, {
        headers: { Prefer: 'return=representation' },
      });
      const removed = rows<Row>(body);
      if (removed.length === 0) {
        throw new ApiError(
          'nothing was removed (not found, or your role cannot remove it)',
          '42501',
          403,
        );
      }
      return removed;
    },

    async count(table, q) {
      const token = await accessToken();
      const { response } = await exchange(
        `${base}/rest/v1/${table}?${q}`,
        {
          method: 'HEAD',
          headers: { apikey: key, Authorization: `Bearer ${token}`, Prefer: 'count=exact' },
        },
        { readAnswer: false },
      );
      if (!response.ok) {
        throw new ApiError(`HTTP ${response.status}`, String(response.status), response.status);
      }
      const total = /\/(\d+)\s*$/.exec(response.headers.get('content-range') ?? '')?.[1];
      return total === undefined ? 0 : Number(total);
    },

    async rpc<Answer>(name: string, params?: object): Promise<Answer> {
      const { body } = await authorised('POST', `/rest/v1/rpc/${name}`, { body: json(params) });
      return body as Answer;
    },

    async invoke<Answer>(name: string, body?: unknown): Promise<Answer> {
      const answer = await authorised('POST', `/functions/v1/${name}`, {
        body: json(body),
        headers: { 'x-region': 'ca-central-1' },
        messageField: 'error',
      });
      return answer.body as Answer;
    },

    async invokeStream(name, body, onPiece) {
      const token = await accessToken();
      const controller = new AbortController();
      let timer: ReturnType<typeof setTimeout> | undefined;
      let stalled = false;
      // Each wait for the next piece has its own limit: the whole answer may
      // take minutes, but it never goes quiet for long.
      const watch = () => {
        clearTimeout(timer);
        timer = setTimeout(() => {
          stalled = true;
          controller.abort();
        }, deps.timeLimitMs ?? STREAM_STALL_MS);
      };
      try {
        watch();
        const response = await send(`${base}/functions/v1/${name}`, {
          method: 'POST',
          headers: {
            apikey: key,
            Authorization: `Bearer ${token}`,
            'Content-Type': 'application/json',
            'x-region': 'ca-central-1',
          },
          body: json(body),
          signal: controller.signal,
        });
        if (!response.ok) throw callFailure(await readBody(response), response.status, 'error');
        const reader = response.body?.getReader();
        if (!reader) throw new ApiError('The backend sent no answer.', '502', 502);
        for (;;) {
          watch();
          const { done, value } = await reader.read();
          if (done) break;
          clearTimeout(timer);
          await onPiece(value);
        }
      } catch (failure) {
        if (stalled) throw new ApiError(TIMED_OUT, TIMED_OUT_CODE, 0);
        throw failure;
      } finally {
        clearTimeout(timer);
      }
    },

    async photoUrl(path) {
      if (!isPhotoPath(path)) throw new ApiError('bad photo path', '22023', 400);
      return signedLink('field', path, 'no photo link');
    },

    async uploadReceipt(path, file, onProgress) {
      badReceiptPath(path);
      const where = `/storage/v1/object/expense-receipts/${path}`;
      const headers = {
        'Content-Type': file.type || 'application/octet-stream',
        'x-upsert': 'false',
      };
      if (onProgress && makeRequest) {
        await uploadWithProgress(where, file, headers, onProgress);
        return;
      }
      await authorised('POST', where, { body: file, headers, limitMs: uploadLimit });
    },

    async receiptUrl(path) {
      badReceiptPath(path);
      return signedLink('expense-receipts', path, 'no receipt link');
    },

    async signIn(email, password) {
      const address = checked(checkSignInEmail(email, mode));
      const fallback = 'Sign-in failed.';
      const answer = await authPost(
        'token?grant_type=password',
        { email: address, password },
        fallback,
      );
      current = takeSession(answer, now(), fallback);
      epoch += 1;
      emit('signin');
      return current;
    },

    async sendCode(email) {
      const address = checked(checkSignInEmail(email, mode));
      await authPost('otp', { email: address, create_user: false }, 'Could not send the code.');
    },

    async verifyCode(email, code) {
      const digits = checked(checkSignInCode(code));
      const address = email.trim().toLowerCase();
      const fallback = 'The code did not work.';
      const answer = await authPost(
        'verify',
        { type: 'email', email: address, token: digits },
        fallback,
      );
      current = takeSession(answer, now(), fallback);
      epoch += 1;
      emit('signin');
      return current;
    },

    resume(refreshToken) {
      return sharedRenewal(refreshToken);
    },

    async signOut() {
      const dropped = current;
      current = null;
      epoch += 1;
      emit('signout');
      if (!dropped) return;
      try {
        await exchange(
          `${base}/auth/v1/logout?scope=local`,
          {
            method: 'POST',
            headers: { apikey: key, Authorization: `Bearer ${dropped.accessToken}` },
          },
          { readAnswer: false },
        );
      } catch {
        // The session is gone here already; the backend forgets it on its own.
      }
    },

    session: () => current,

    onSession(next) {
      listener = next;
    },
  };
}
