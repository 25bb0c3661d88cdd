// The unsubscribe link's two calls to the backend's public `unsubscribe`
// function. They need no sign-in, so they go straight to the backend with
// the publishable key, not through the signed-in client.
import { REQUEST_TIME_LIMIT_MS } from './api';
import type { ConnectionSettings } from './settings';

export interface UnsubscribeAnswer {
  already: boolean;
  company: string;
  email: string;
}

type Fetch = (input: string, init: RequestInit) => Promise<Response>;

/** The answer, checked; null for anything that is not a successful one. */
export function readUnsubscribeAnswer(value: unknown): UnsubscribeAnswer | null {
  if (!value || typeof value !== 'object') return null;
  const row = value as Record<string, unknown>;
  if (row.ok !== true || typeof row.company !== 'string' || typeof row.email !== 'string')
    return null;
  return { already: row.already === true, company: row.company, email: row.email };
}

/** Asks about the link (GET) or follows it (POST); null when that did not work. */
export async function callUnsubscribe(
  settings: ConnectionSettings,
  token: string,
  method: 'GET' | 'POST',
  fetcher: Fetch = (input, init) => fetch(input, init),
): Promise<UnsubscribeAnswer | null> {
  if (!settings.backendUrl) return null;
  const controller = new AbortController();
  const timer = setTimeout(() => controller.abort(), REQUEST_TIME_LIMIT_MS);
  const base = `${settings.backendUrl}/functions/v1/unsubscribe`;
  const headers: Record<string, string> = { 'x-region': 'ca-central-1' };
  if (settings.publishableKey) headers.apikey = settings.publishableKey;
  try {
    const response =
      method === 'GET'
        ? await fetcher(`${base}?t=${encodeURIComponent(token)}`, {
            method,
            headers,
            signal: controller.signal,
          })
        : await fetcher(base, {
            method,
            headers: { ...headers, 'Content-Type': 'application/json' },
            body: JSON.stringify({ t: token }),
            signal: controller.signal,
          });
    if (!response.ok) return null;
    return readUnsubscribeAnswer(await response.json());
  } catch {
    return null;
  } finally {
    clearTimeout(timer);
  }
}
