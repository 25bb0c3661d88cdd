// The page's real backend client over a recording stand-in for HTTP, signed
// in, for component tests of the projects area.

import type { BackendClient } from '../../core/api';
import { createClient } from '../../core/api';
import type { Handler, SentRequest } from '../../core/testing/fakeFetch';
import { authAnswer, fakeFetch } from '../../core/testing/fakeFetch';

export async function signedInClient(
  handler: Handler,
): Promise<{ client: BackendClient; requests: SentRequest[] }> {
  const backend = fakeFetch((request) =>
    request.path.startsWith('/auth/v1/') ? { body: authAnswer() } : handler(request),
  );
  const client = createClient(
    { backendUrl: 'http://127.0.0.1:54321', publishableKey: 'sb_publishable_test', mode: 'test' },
    { fetch: backend.fetch },
  );
  await client.signIn('owner@example.test', 'password');
  backend.requests.length = 0;
  return { client, requests: backend.requests };
}

/** The writes among the requests, as method, table and body. */
export function writes(requests: SentRequest[]): Array<[string, string, unknown]> {
  return requests
    .filter((request) => request.method !== 'GET')
    .map((request) => [
      request.method,
      request.path.split('?')[0]!.replace('/rest/v1/', ''),
      request.body,
    ]);
}
