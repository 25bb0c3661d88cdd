// The page's real backend client over a recording stand-in for HTTP, signed
// in, answering the field pages' reads and calls from the test's handlers.
import type { BackendClient } from '../../core/api';
import { createClient } from '../../core/api';
import type { FakeAnswer, SentRequest } from '../../core/testing/fakeFetch';
import { authAnswer, fakeFetch } from '../../core/testing/fakeFetch';

export const COMPANY = 'a1000000-0000-4000-8000-000000000000';

export interface FieldBackend {
  client: BackendClient;
  requests: SentRequest[];
  /** How many loads the page started (each reads the forms once). */
  loads: () => number;
  /** The calls of database functions, as name and body. */
  calls: () => Array<[string, unknown]>;
}

export async function fieldBackend(
  read: (table: string, path: string) => FakeAnswer | Promise<FakeAnswer>,
  call: (name: string, body: unknown) => FakeAnswer | Promise<FakeAnswer> = () => ({
    status: 204,
  }),
): Promise<FieldBackend> {
  const backend = fakeFetch((request) => {
    if (request.path.startsWith('/auth/v1/')) return { body: authAnswer() };
    const table = request.path.split('?')[0]!.replace('/rest/v1/', '');
    return table.startsWith('rpc/')
      ? call(table.slice(4), request.body)
      : read(table, request.path);
  });
  const client = createClient(
    { backendUrl: 'http://127.0.0.1:54321', publishableKey: 'sb_publishable_test', mode: 'test' },
    { fetch: backend.fetch },
  );
  await client.signIn('office@example.test', 'password');
  backend.requests.length = 0;
  return {
    client,
    requests: backend.requests,
    loads: () =>
      backend.requests.filter((r) => r.path.startsWith('/rest/v1/field_records?')).length,
    calls: () =>
      backend.requests
        .filter((r) => r.path.startsWith('/rest/v1/rpc/'))
        .map((r) => [r.path.replace('/rest/v1/rpc/', ''), r.body]),
  };
}

/** A promise the test resolves when it chooses. */
export function held<T = void>() {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => {
    release = resolve;
  });
  return { promise, release };
}
