// A stand-in for the backend's HTTP side in unit tests: records every request
// and answers from a handler.

export interface SentRequest {
  method: string;
  url: string;
  path: string;
  headers: Record<string, string>;
  body: unknown;
}

export interface FakeAnswer {
  status?: number;
  body?: unknown;
  /** Sent as is instead of JSON. */
  text?: string;
  headers?: Record<string, string>;
}

export type Handler = (request: SentRequest) => FakeAnswer | Promise<FakeAnswer>;

export function fakeFetch(handler: Handler) {
  const requests: SentRequest[] = [];
  const fetch = async (input: string, init: RequestInit): Promise<Response> => {
    const headers: Record<string, string> = {};
    new Headers(init.headers).forEach((value, name) => {
      headers[name.toLowerCase()] = value;
    });
    let body: unknown = init.body;
    if (typeof init.body === 'string') {
      try {
        body = JSON.parse(init.body);
      } catch {
        body = init.body;
      }
    }
    const url = new URL(input);
    const request: SentRequest = {
      method: init.method ?? 'GET',
      url: input,
      path: url.pathname + url.search,
      headers,
      body,
    };
    requests.push(request);
    const answer = await handler(request);
    const status = answer.status ?? 200;
    const text = answer.text ?? (answer.body === undefined ? '' : JSON.stringify(answer.body));
    return new Response(status === 204 || text === '' ? null : text, {
      status,
      headers: answer.headers ?? {},
    });
  };
  return { fetch, requests };
}

export function authAnswer(
  overrides: { email?: string; userId?: string; refreshToken?: string; expiresIn?: number } = {},
) {
  return {
    access_token: `access-${Math.random().toString(36).slice(2)}`,
    token_type: 'bearer',
    expires_in: overrides.expiresIn ?? 3600,
    refresh_token: overrides.refreshToken ?? `refresh${Math.random().toString(36).slice(2, 10)}`,
    user: {
      id: overrides.userId ?? '00000000-0000-4000-8000-000000000001',
      email: overrides.email ?? 'owner@example.test',
    },
  };
}
