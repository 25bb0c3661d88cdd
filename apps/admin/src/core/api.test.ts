import { describe, expect, it, vi } from 'vitest';
import type { Session, SessionEvent } from './api';
import { createClient, TIMED_OUT } from './api';
import { ApiError } from './apiError';
import { errorText } from './errorText';
import type { ConnectionSettings } from './settings';
import { MISSING_SETTINGS, SECRET_KEY } from './settings';
import type { Handler } from './testing/fakeFetch';
import { authAnswer, fakeFetch } from './testing/fakeFetch';

const BASE = 'https://backend.gantrex.test';
const KEY = 'sb_publishable_abc123';
const PHOTO = [
  '11111111-1111-4111-8111-111111111111',
  '22222222-2222-4222-8222-222222222222',
  '33333333-3333-4333-8333-333333333333',
].join('/');
const RECEIPT_DIR = PHOTO.split('/').slice(0, 2).join('/');

function settings(overrides: Partial<ConnectionSettings> = {}): ConnectionSettings {
  return { backendUrl: BASE, publishableKey: KEY, mode: 'test', ...overrides };
}

/** A client with a session received at t = 0 (expires_in 3600), and a clock the test moves. */
async function signedIn(handler: Handler = () => ({ body: [] }), timeLimitMs?: number) {
  let time = 0;
  const events: [SessionEvent, Session | null][] = [];
  const backend = fakeFetch((request) => {
    if (request.path === '/auth/v1/token?grant_type=password') return { body: authAnswer() };
    return handler(request);
  });
  const client = createClient(settings(), {
    fetch: backend.fetch,
    now: () => time,
    ...(timeLimitMs === undefined ? {} : { timeLimitMs }),
  });
  client.onSession((event, session) => events.push([event, session]));
  await client.signIn('owner@example.test', 'pw');
  backend.requests.length = 0;
  return {
    client,
    requests: backend.requests,
    events,
    setTime: (ms: number) => {
      time = ms;
    },
  };
}

describe('creating the client', () => {
  it.each([
    ['no address', settings({ backendUrl: '' }), MISSING_SETTINGS],
    ['no key', settings({ publishableKey: '' }), MISSING_SETTINGS],
    ['a secret key', settings({ publishableKey: 'sb_secret_abc' }), SECRET_KEY],
    ['a secret key in capitals', settings({ publishableKey: 'SB_SECRET_ABC' }), SECRET_KEY],
    [
      'a service-role token',
      settings({ publishableKey: `x.${btoa('{"role":"service_role"}')}.y` }),
      SECRET_KEY,
    ],
  ])('refuses %s', (_case, given, message) => {
    expect(() => createClient(given)).toThrow(message);
  });

  it.each([
    ['a test build on the local backend', settings({ backendUrl: 'http://127.0.0.1:54321' })],
    ['a production build on a hosted backend', settings({ mode: 'production' })],
    // Only what the backend says of itself can refuse it (read after start).
    [
      'a production build on a backend of this PC',
      settings({ mode: 'production', backendUrl: 'http://127.0.0.1:54331' }),
    ],
  ])('accepts %s', (_case, given) => {
    expect(() => createClient(given)).not.toThrow();
  });
});

describe('authorised operations', () => {
  it('sends each operation with its method, address, headers and body', async () => {
    const { client, requests } = await signedIn((request) => {
      if (request.path.startsWith('/storage/v1/object/sign/')) {
        return { body: { signedURL: '/object/sign/x?token=t' } };
      }
      if (request.method === 'HEAD') return { headers: { 'content-range': '0-9/42' } };
      if (request.method === 'POST' && request.path.startsWith('/rest/v1/projects')) {
        return { status: 201 };
      }
      return { body: [{ id: 1 }] };
    });
    const token = client.session()!.accessToken;
    const file = new Blob(['%PDF'], { type: 'application/pdf' });

    expect(await client.select('projects', 'select=id&order=name')).toEqual([{ id: 1 }]);
    await client.insert('projects', { name: 'A' });
    expect(await client.update('projects', 'id=eq.1', { name: 'B' })).toEqual([{ id: 1 }]);
    expect(await client.remove('projects', 'id=eq.1')).toEqual([{ id: 1 }]);
    expect(await client.count('projects', 'select=id')).toBe(42);
    expect(await client.rpc('hours_save', { p_tenant_id: 't' })).toEqual([{ id: 1 }]);
    expect(await client.invoke('send-invite', { email: 'a@b.c' })).toEqual([{ id: 1 }]);
    expect(await client.photoUrl(PHOTO)).toBe(`${BASE}/storage/v1/object/sign/x?token=t`);
    await client.uploadReceipt(`${RECEIPT_DIR}/receipt_1.pdf`, file);
    await client.receiptUrl(`${RECEIPT_DIR}/receipt_1.pdf`);

    const sent = requests.map((r) => [r.method, r.path, r.headers.prefer, r.body]);
    expect(sent).toEqual([
      ['GET', '/rest/v1/projects?select=id&order=name', undefined, undefined],
      ['POST', '/rest/v1/projects', 'return=minimal', { name: 'A' }],
      ['PATCH', '/rest/v1/projects?id=eq.1', 'return=representation', { name: 'B' }],
      ['DELETE', '/rest/v1/projects?id=eq.1', 'return=representation', undefined],
      ['HEAD', '/rest/v1/projects?select=id', 'count=exact', undefined],
      ['POST', '/rest/v1/rpc/hours_save', undefined, { p_tenant_id: 't' }],
      ['POST', '/functions/v1/send-invite', undefined, { email: 'a@b.c' }],
      ['POST', `/storage/v1/object/sign/field/${PHOTO}`, undefined, { expiresIn: 300 }],
      ['POST', `/storage/v1/object/expense-receipts/${RECEIPT_DIR}/receipt_1.pdf`, undefined, file],
      [
        'POST',
        `/storage/v1/object/sign/expense-receipts/${RECEIPT_DIR}/receipt_1.pdf`,
        undefined,
        { expiresIn: 300 },
      ],
    ]);
    for (const request of requests) {
      expect(request.headers.apikey).toBe(KEY);
      expect(request.headers.authorization).toBe(`Bearer ${token}`);
    }
    const count = requests[4]!;
    expect(count.headers['content-type']).toBeUndefined();
    expect(requests[6]!.headers['x-region']).toBe('ca-central-1');
    const upload = requests[8]!;
    expect(upload.headers['content-type']).toBe('application/pdf');
    expect(upload.headers['x-upsert']).toBe('false');
    expect(requests[0]!.headers['content-type']).toBe('application/json');
  });

  it.each([
    [
      'a JSON error',
      { status: 403, body: { code: '42501', message: 'permission denied' } },
      'permission denied',
      '42501',
    ],
    ['plain text from a crashed server', { status: 500, text: 'upstream died' }, 'HTTP 500', '500'],
    ['an empty body', { status: 502 }, 'HTTP 502', '502'],
    [
      'a storage error',
      { status: 400, body: { statusCode: '409', error: 'Duplicate', message: 'exists' } },
      'exists',
      '400',
    ],
  ])('turns %s into an ApiError', async (_case, answer, message, code) => {
    const { client } = await signedIn(() => answer);
    const failure = await client.select('projects', 'select=id').catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(ApiError);
    expect(failure).toMatchObject({ name: 'ApiError', message, code, status: answer.status });
  });

  it('reads the error of a server function from its error field', async () => {
    const { client } = await signedIn(() => ({ status: 400, body: { error: 'No such lead.' } }));
    await expect(client.invoke('google-phone', {})).rejects.toMatchObject({
      message: 'No such lead.',
      code: '400',
    });
  });

  it.each([
    ['update', (c: Awaited<ReturnType<typeof signedIn>>['client']) => c.update('t', 'id=eq.1', {})],
    ['remove', (c: Awaited<ReturnType<typeof signedIn>>['client']) => c.remove('t', 'id=eq.1')],
  ])('refuses an %s that touched no row', async (operation, call) => {
    const { client } = await signedIn(() => ({ body: [] }));
    const failure = await call(client).catch((e: unknown) => e);
    expect(failure).toMatchObject({ code: '42501', status: 403 });
    expect(errorText(failure)).toBe(
      operation === 'update'
        ? 'Not allowed: nothing was changed (not found, or your role cannot change it)'
        : 'Not allowed: nothing was removed (not found, or your role cannot remove it)',
    );
  });

  it.each([
    ['no content-range', {}, 0],
    ['an unknown total', { 'content-range': '0-9/*' }, 0],
    ['an empty result', { 'content-range': '*/0' }, 0],
    ['a total', { 'content-range': '*/17' }, 17],
  ])('counts %s', async (_case, headers, expected) => {
    const { client } = await signedIn(() => ({ headers }));
    expect(await client.count('projects', 'select=id')).toBe(expected);
  });

  it.each([
    [
      'photo path with an upper-case digit',
      (c: Client) => c.photoUrl(PHOTO.replace('a', 'A').replace('1', 'A')),
      'bad photo path',
    ],
    ['photo path of two groups', (c: Client) => c.photoUrl(RECEIPT_DIR), 'bad photo path'],
    [
      'receipt name of 81 characters',
      (c: Client) => c.receiptUrl(`${RECEIPT_DIR}/${'a'.repeat(81)}`),
      'bad receipt path',
    ],
    [
      'receipt name with a space',
      (c: Client) => c.receiptUrl(`${RECEIPT_DIR}/my receipt.pdf`),
      'bad receipt path',
    ],
    [
      'receipt name that climbs a folder',
      (c: Client) => c.receiptUrl(`${RECEIPT_DIR}/..`),
      'bad receipt path',
    ],
    [
      'upload without a file name',
      (c: Client) => c.uploadReceipt(`${RECEIPT_DIR}/`, new Blob([])),
      'bad receipt path',
    ],
  ])('refuses a %s before sending anything', async (_case, call, message) => {
    const { client, requests } = await signedIn();
    const failure = await call(client).catch((e: unknown) => e);
    expect(failure).toMatchObject({ message, code: '22023', status: 400 });
    expect(errorText(failure)).toBe(`Not possible: ${message}`);
    expect(requests).toHaveLength(0);
  });

  it('accepts a receipt name of 80 characters', async () => {
    const { client } = await signedIn(() => ({ body: { signedURL: '/object/sign/r' } }));
    await expect(client.receiptUrl(`${RECEIPT_DIR}/${'a'.repeat(80)}`)).resolves.toBe(
      `${BASE}/storage/v1/object/sign/r`,
    );
  });

  it('fails a link answer without a link', async () => {
    const { client } = await signedIn(() => ({ body: {} }));
    await expect(client.photoUrl(PHOTO)).rejects.toMatchObject({
      message: 'no photo link',
      code: '404',
      status: 404,
    });
  });

  it('fails every call without a session', async () => {
    const backend = fakeFetch(() => ({ body: [] }));
    const client = createClient(settings(), { fetch: backend.fetch });
    const failure = await client.select('projects', '').catch((e: unknown) => e);
    expect(failure).toMatchObject({
      message: 'Not signed in.',
      code: 'session_expired',
      status: 401,
    });
    expect(errorText(failure)).toBe('Your sign-in expired. Sign in again.');
    expect(backend.requests).toHaveLength(0);
  });
});

type Client = Awaited<ReturnType<typeof signedIn>>['client'];

describe('receipt uploads with progress', () => {
  /** A request object that records what was set and answers as the test says. */
  class FakeRequest {
    static made: FakeRequest[] = [];
    headers: Record<string, string> = {};
    opened = '';
    sent: unknown = null;
    status = 0;
    responseText = '';
    timeout = 0;
    upload: { onprogress: ((event: ProgressEvent) => void) | null } = { onprogress: null };
    onload: (() => void) | null = null;
    onerror: (() => void) | null = null;
    ontimeout: (() => void) | null = null;
    constructor() {
      FakeRequest.made.push(this);
    }
    open(method: string, url: string) {
      this.opened = `${method} ${url}`;
    }
    setRequestHeader(name: string, value: string) {
      this.headers[name] = value;
    }
    send(body: unknown) {
      this.sent = body;
    }
    progress(loaded: number, total: number) {
      this.upload.onprogress?.({ lengthComputable: true, loaded, total } as ProgressEvent);
    }
    answer(status: number, text: string) {
      this.status = status;
      this.responseText = text;
      this.onload?.();
    }
  }

  async function uploading() {
    FakeRequest.made = [];
    const backend = fakeFetch(() => ({ body: authAnswer() }));
    const client = createClient(settings(), {
      fetch: backend.fetch,
      request: () => new FakeRequest() as unknown as XMLHttpRequest,
    });
    await client.signIn('owner@example.test', 'pw');
    const heard: number[] = [];
    const file = new Blob(['%PDF-1.4'], { type: 'application/pdf' });
    const done = client.uploadReceipt(`${RECEIPT_DIR}/r.pdf`, file, (sent) => heard.push(sent));
    await vi.waitFor(() => expect(FakeRequest.made).toHaveLength(1));
    return {
      done,
      heard,
      request: FakeRequest.made[0]!,
      file,
      token: client.session()!.accessToken,
    };
  }

  it('sends the receipt with its headers and reports each share sent', async () => {
    const { done, heard, request, file, token } = await uploading();
    request.progress(0, 0);
    request.progress(4, 8);
    request.answer(200, '{"Key":"expense-receipts/r.pdf"}');
    await done;
    expect(request.opened).toBe(
      `POST ${BASE}/storage/v1/object/expense-receipts/${RECEIPT_DIR}/r.pdf`,
    );
    expect(request.headers).toEqual({
      apikey: KEY,
      Authorization: `Bearer ${token}`,
      'Content-Type': 'application/pdf',
      'x-upsert': 'false',
    });
    expect(request.sent).toBe(file);
    expect(heard).toEqual([0.5, 1]);
  });

  it.each([
    [
      'a refusal',
      (r: FakeRequest) => r.answer(413, '{"message":"The file is too large."}'),
      'The file is too large.',
    ],
    ['a lost connection', (r: FakeRequest) => r.onerror?.(), 'Failed to fetch'],
    ['no answer in time', (r: FakeRequest) => r.ontimeout?.(), TIMED_OUT],
  ])('fails on %s as a fetch would', async (_, happen, message) => {
    const { done, heard, request } = await uploading();
    happen(request);
    await expect(done).rejects.toThrow(message);
    expect(heard).toEqual([]);
  });
});

describe('renewing the session', () => {
  function refreshHandler(answer: () => ReturnType<Handler>): Handler {
    return (request) =>
      request.path === '/auth/v1/token?grant_type=refresh_token' ? answer() : { body: [] };
  }

  it('renews on the first call after 3540 s, not at 3540 s', async () => {
    const fresh = authAnswer({ refreshToken: 'rotated-token' });
    const { client, requests, events, setTime } = await signedIn(
      refreshHandler(() => ({ body: fresh })),
    );
    const oldRefresh = client.session()!.refreshToken;

    setTime(3_540_000);
    await client.select('projects', 'select=id');
    expect(requests.map((r) => r.path)).toEqual(['/rest/v1/projects?select=id']);

    setTime(3_540_001);
    await client.select('projects', '');
    expect(requests[1]).toMatchObject({
      method: 'POST',
      path: '/auth/v1/token?grant_type=refresh_token',
      body: { refresh_token: oldRefresh },
    });
    expect(requests[1]!.headers.authorization).toBeUndefined();
    expect(requests[2]!.headers.authorization).toBe(`Bearer ${fresh.access_token}`);
    expect(client.session()).toMatchObject({
      refreshToken: 'rotated-token',
      expiresAt: 3_540_001 + 3_600_000,
    });
    expect(events.map(([event]) => event)).toEqual(['signin', 'refresh']);
  });

  it.each([400, 401, 403])(
    'drops the session when the backend refuses the renewal (%i)',
    async (status) => {
      const { client, events, setTime } = await signedIn(
        refreshHandler(() => ({
          status,
          body: { code: 400, error_code: 'refresh_token_not_found', msg: 'Invalid Refresh Token' },
        })),
      );
      setTime(4_000_000);
      const failure = await client.select('projects', '').catch((e: unknown) => e);
      expect(failure).toMatchObject({
        message: 'Your sign-in expired.',
        code: 'session_expired',
        status: 401,
      });
      expect(client.session()).toBeNull();
      expect(events.at(-1)).toEqual(['expired', null]);
      await expect(client.select('projects', '')).rejects.toMatchObject({
        message: 'Not signed in.',
      });
    },
  );

  it.each<[string, () => ReturnType<Handler>, string]>([
    [
      'a network failure',
      () => {
        throw new TypeError('Failed to fetch');
      },
      'Failed to fetch',
    ],
    ['a server error', () => ({ status: 500, text: 'upstream down' }), 'HTTP 500'],
    [
      'a rate limit',
      () => ({ status: 429, body: { msg: 'Request rate limit reached' } }),
      'Request rate limit reached',
    ],
    ['a gateway timeout', () => ({ status: 504, body: {} }), 'HTTP 504'],
    ['no answer in time', () => new Promise(() => {}), TIMED_OUT],
  ])(
    'keeps the session when the renewal meets %s, and renews at the next call',
    async (_kind, fail, message) => {
      let failing = true;
      const fresh = authAnswer({ refreshToken: 'rotated-token' });
      const { client, events, setTime } = await signedIn(
        refreshHandler(() => (failing ? fail() : { body: fresh })),
        50,
      );
      const before = client.session();
      setTime(4_000_000);
      await expect(client.select('projects', '')).rejects.toThrow(message);
      expect(client.session()).toBe(before);
      expect(events.map(([event]) => event)).toEqual(['signin']);

      failing = false;
      await client.select('projects', '');
      expect(client.session()).toMatchObject({ refreshToken: 'rotated-token' });
      expect(events.map(([event]) => event)).toEqual(['signin', 'refresh']);
    },
  );

  it('shares one renewal between calls that start together', async () => {
    const { client, requests, events, setTime } = await signedIn(
      refreshHandler(() => ({ body: authAnswer() })),
    );
    setTime(4_000_000);
    await Promise.all([client.select('a', ''), client.select('b', ''), client.rpc('c')]);
    const renewals = requests.filter((r) => r.path.startsWith('/auth/v1/token'));
    expect(renewals).toHaveLength(1);
    expect(events.map(([event]) => event)).toEqual(['signin', 'refresh']);
  });

  it('does not bring back a session signed out during a renewal', async () => {
    let release: (() => void) | undefined;
    const { client, setTime } = await signedIn(
      refreshHandler(
        () => new Promise((resolve) => (release = () => resolve({ body: authAnswer() }))),
      ),
    );
    setTime(4_000_000);
    const pending = client.select('projects', '').catch((e: unknown) => e);
    await vi.waitFor(() => expect(release).toBeDefined());
    await client.signOut();
    release!();
    expect(await pending).toMatchObject({ code: 'session_expired' });
    expect(client.session()).toBeNull();
  });

  it('takes 3600 s when the answer has no expires_in', async () => {
    const answer: Record<string, unknown> = authAnswer();
    delete answer.expires_in;
    const backend = fakeFetch(() => ({ body: answer }));
    const client = createClient(settings(), { fetch: backend.fetch, now: () => 1_000 });
    const session = await client.resume('kept-token-1');
    expect(session.expiresAt).toBe(1_000 + 3_600_000);
  });
});

describe('time limits', () => {
  function stalled(kind: 'answer' | 'body') {
    const signals: AbortSignal[] = [];
    const fetch = (_input: string, init: RequestInit) => {
      signals.push(init.signal!);
      if (kind === 'answer') return new Promise<Response>(() => {});
      return Promise.resolve(new Response(new ReadableStream({ start() {} }), { status: 200 }));
    };
    return { fetch, signals };
  }

  it.each(['answer', 'body'] as const)(
    'ends a call whose %s never comes with a sentence, and abandons the request',
    async (kind) => {
      const backend = stalled(kind);
      const client = createClient(settings(), { fetch: backend.fetch, timeLimitMs: 30 });
      const failure = await client.signIn('owner@example.test', 'pw').catch((e: unknown) => e);
      expect(failure).toBeInstanceOf(ApiError);
      expect(failure).toMatchObject({ code: 'timeout', status: 0 });
      expect(errorText(failure)).toBe(TIMED_OUT);
      expect(backend.signals[0]!.aborted).toBe(true);
    },
  );

  it('limits every authorised operation, counts included', async () => {
    const { client } = await signedIn(() => new Promise(() => {}), 30);
    const calls = [
      client.select('projects', ''),
      client.count('projects', ''),
      client.rpc('c'),
      client.invoke('f'),
      client.receiptUrl(`${RECEIPT_DIR}/a.pdf`),
      client.uploadReceipt(`${RECEIPT_DIR}/a.pdf`, new Blob(['x'])),
    ];
    for (const outcome of await Promise.allSettled(calls)) {
      expect(outcome).toMatchObject({ status: 'rejected', reason: { message: TIMED_OUT } });
    }
  });
});

describe('session operations', () => {
  it('signs in with the e-mail trimmed and in lower case', async () => {
    const backend = fakeFetch(() => ({ body: authAnswer({ email: 'owner@example.test' }) }));
    const client = createClient(settings(), { fetch: backend.fetch, now: () => 5 });
    const events: SessionEvent[] = [];
    client.onSession((event) => events.push(event));
    const session = await client.signIn('  Owner@Example.TEST ', 'secret pw');
    expect(backend.requests[0]).toMatchObject({
      method: 'POST',
      path: '/auth/v1/token?grant_type=password',
      body: { email: 'owner@example.test', password: 'secret pw' },
    });
    expect(backend.requests[0]!.headers).toMatchObject({
      apikey: KEY,
      'content-type': 'application/json',
    });
    expect(backend.requests[0]!.headers.authorization).toBeUndefined();
    expect(session).toMatchObject({ email: 'owner@example.test', expiresAt: 5 + 3_600_000 });
    expect(events).toEqual(['signin']);
  });

  it.each([
    [
      'an address outside the test domain',
      'owner@gantrex.ca',
      'Test app: use a seeded fake @example.test account only.',
    ],
    ['something that is not an address', 'owner', 'Type your email address.'],
  ])('refuses %s in a test build before sending', async (_case, email, message) => {
    const backend = fakeFetch(() => ({ body: authAnswer() }));
    const client = createClient(settings(), { fetch: backend.fetch });
    await expect(client.signIn(email, 'pw')).rejects.toThrow(message);
    await expect(client.sendCode(email)).rejects.toThrow(message);
    expect(backend.requests).toHaveLength(0);
  });

  it.each([
    [
      'msg and error_code',
      { code: 400, error_code: 'invalid_credentials', msg: 'Invalid login credentials' },
      'Invalid login credentials',
      'invalid_credentials',
    ],
    [
      'an OAuth-style answer',
      { error: 'invalid_grant', error_description: 'Invalid login credentials' },
      'Invalid login credentials',
      '400',
    ],
    ['nothing readable', undefined, 'Sign-in failed.', '400'],
  ])('reads an Auth failure with %s', async (_case, body, message, code) => {
    const backend = fakeFetch(() => ({ status: 400, body }));
    const client = createClient(settings(), { fetch: backend.fetch });
    await expect(client.signIn('owner@example.test', 'x')).rejects.toMatchObject({ message, code });
  });

  it('asks for a code without creating users, and checks it as digits only', async () => {
    const backend = fakeFetch((request) =>
      request.path === '/auth/v1/otp' ? { body: {} } : { body: authAnswer() },
    );
    const client = createClient(settings({ mode: 'production' }), { fetch: backend.fetch });
    await client.sendCode(' Office@Gantrex.ca ');
    await client.verifyCode(' Office@Gantrex.ca ', '12 34 56');
    expect(backend.requests.map((r) => [r.path, r.body])).toEqual([
      ['/auth/v1/otp', { email: 'office@gantrex.ca', create_user: false }],
      ['/auth/v1/verify', { type: 'email', email: 'office@gantrex.ca', token: '123456' }],
    ]);
  });

  it('refuses a five-digit code before sending', async () => {
    const backend = fakeFetch(() => ({ body: authAnswer() }));
    const client = createClient(settings({ mode: 'production' }), { fetch: backend.fetch });
    await expect(client.verifyCode('a@b.ca', '12345')).rejects.toThrow(
      'Type the 6 numbers from the email.',
    );
    expect(backend.requests).toHaveLength(0);
  });

  it('words a failed code check and a failed code request with their own defaults', async () => {
    const backend = fakeFetch(() => ({ status: 403, text: 'nope' }));
    const client = createClient(settings({ mode: 'production' }), { fetch: backend.fetch });
    await expect(client.sendCode('a@b.ca')).rejects.toMatchObject({
      message: 'Could not send the code.',
      code: '403',
    });
    await expect(client.verifyCode('a@b.ca', '123456')).rejects.toMatchObject({
      message: 'The code did not work.',
    });
  });

  it('signs out at once and then logs out with the dropped token', async () => {
    const { client, requests, events } = await signedIn(() => ({ status: 204 }));
    const token = client.session()!.accessToken;
    const done = client.signOut();
    expect(client.session()).toBeNull();
    expect(events.at(-1)).toEqual(['signout', null]);
    await done;
    expect(requests).toHaveLength(1);
    expect(requests[0]).toMatchObject({ method: 'POST', path: '/auth/v1/logout?scope=local' });
    expect(requests[0]!.headers.authorization).toBe(`Bearer ${token}`);
  });

  it('signs out without a session with no request and still tells the listener', async () => {
    const backend = fakeFetch(() => ({ status: 204 }));
    const client = createClient(settings(), { fetch: backend.fetch });
    const events: SessionEvent[] = [];
    client.onSession((event) => events.push(event));
    await client.signOut();
    expect(events).toEqual(['signout']);
    expect(backend.requests).toHaveLength(0);
  });

  it('ignores a failed logout call', async () => {
    const { client } = await signedIn(() => {
      throw new TypeError('Failed to fetch');
    });
    await expect(client.signOut()).resolves.toBeUndefined();
  });
});

describe('calls before anyone signs in', () => {
  it('reads what the backend is and calls a public function with the key alone', async () => {
    const backend = fakeFetch((request) =>
      request.path === '/auth/v1/settings'
        ? { body: { gantrex: { backend: 'office', first_start: true } } }
        : { body: { company: 'Maple', email: 'mia@maple.ca' } },
    );
    const client = createClient(settings({ mode: 'production' }), { fetch: backend.fetch });
    await expect(client.describeBackend()).resolves.toEqual({ kind: 'office', firstStart: true });
    await expect(
      client.invokePublic('office-first-start', { company_name: 'Maple' }),
    ).resolves.toEqual({
      company: 'Maple',
      email: 'mia@maple.ca',
    });
    expect(backend.requests.map((r) => [r.method, r.path, r.body])).toEqual([
      ['GET', '/auth/v1/settings', undefined],
      ['POST', '/functions/v1/office-first-start', { company_name: 'Maple' }],
    ]);
    for (const request of backend.requests) {
      expect(request.headers.apikey).toBe(KEY);
      expect(request.headers.authorization).toBeUndefined();
    }
  });

  it('fails a public function with its error field and code', async () => {
    const backend = fakeFetch(() => ({
      status: 400,
      body: { code: '22023', error: 'this office already has its company.' },
    }));
    const client = createClient(settings(), { fetch: backend.fetch });
    const failure = await client.invokePublic('office-first-start', {}).catch((e: unknown) => e);
    expect(errorText(failure)).toBe('Not possible: this office already has its company.');
  });
});
