// Shared set-up of the wire tests: an independent client of the hosted
// backend's protocol, pointed at the local server.
import { createClient } from '@supabase/supabase-js';
import { readdirSync, readFileSync } from 'node:fs';
import { join } from 'node:path';

export const BASE = process.env.GX_TEST_BACKEND_URL;
export const KEY = process.env.GX_TEST_PUBLISHABLE_KEY;
export const SECRET = process.env.GX_TEST_JWT_SECRET;
export const PASSWORD = process.env.GX_WIRE_PASSWORD;
export const MAILBOX = join(process.env.GX_TEST_SERVER_DIR ?? '', 'mailbox');
export const SERVER_LOG = join(process.env.GX_TEST_SERVER_DIR ?? '', 'server.log');

if (!BASE || !KEY || !SECRET || !PASSWORD) {
  throw new Error(
    'GX_TEST_BACKEND_URL, GX_TEST_PUBLISHABLE_KEY, GX_TEST_JWT_SECRET and GX_WIRE_PASSWORD must be set',
  );
}

// Node 20 has no WebSocket; realtime is never used here.
class NoRealtime {
  constructor() {
    throw new Error('realtime is not used');
  }
}

export function client() {
  return createClient(BASE, KEY, {
    auth: { persistSession: false, autoRefreshToken: false, detectSessionInUrl: false },
    realtime: { transport: NoRealtime },
  });
}

export async function signedIn(email) {
  const sb = client();
  const { data, error } = await sb.auth.signInWithPassword({ email, password: PASSWORD });
  if (error) throw error;
  return { sb, session: data.session };
}

export function rawFetch(path, init = {}) {
  const headers = { apikey: KEY, ...(init.headers ?? {}) };
  return fetch(BASE + path, { ...init, headers });
}

// The newest message in the mailbox for an address.
export function newestMail(to) {
  const files = readdirSync(MAILBOX).sort();
  for (let i = files.length - 1; i >= 0; i--) {
    const text = readFileSync(join(MAILBOX, files[i]), 'utf8');
    if (text.includes(`To: ${to}\r\n`)) return text;
  }
  return null;
}

export function claimsOf(token) {
  return JSON.parse(Buffer.from(token.split('.')[1], 'base64url').toString());
}
