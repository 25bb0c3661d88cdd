// Shared set-up of the wire tests: an independent client of the hosted
// backend's protocol, pointed at the local server.
import { createClient } from '@supabase/supabase-js';
import { spawn, spawnSync } from 'node:child_process';
import { createHmac } from 'node:crypto';
import { closeSync, existsSync, mkdirSync, openSync, readdirSync, readFileSync } from 'node:fs';
import { request } from 'node:http';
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

// A second server over the same test database and stored files, with its
// own settings and mailbox (for what can only be set when a server starts). Its output goes
// to server.log.{name} beside the suite's server log, where the sanitizer
// run looks for reports.
export async function startServer(name, env = {}) {
  const bin =
    process.env.GX_SERVER_BIN ?? join(process.env.GX_BUILD_DIR ?? '', 'backend/server/gx-backend');
  const dir = join(process.env.GX_TEST_SERVER_DIR ?? '', `extra-${name}`);
  mkdirSync(join(dir, 'mailbox'), { recursive: true });
  const socketDir = encodeURIComponent(join(process.env.GX_TEST_PGROOT ?? '', 'sock'));
  const database = encodeURIComponent(process.env.GX_TEST_DATABASE ?? '');
  const logFile = join(process.env.GX_TEST_SERVER_DIR ?? '', `server.log.${name}`);
  const out = openSync(logFile, 'a');
  const child = spawn(bin, [], {
    env: {
      ...process.env,
      GX_LOG_FILE: '',
      GX_BACKEND_PORT: '0',
      GX_DATABASE_URL: `postgresql:///${database}?host=${socketDir}&port=${process.env.GX_TEST_PGPORT}&user=authenticator`,
      GX_STORAGE_DIR: join(process.env.GX_TEST_SERVER_DIR ?? '', 'storage'),
      GX_MAILBOX_DIR: join(dir, 'mailbox'),
      GX_JWT_SECRET: SECRET,
      GX_PUBLISHABLE_KEY: KEY,
      ...env,
    },
    stdio: ['ignore', out, out],
  });
  closeSync(out);
  const exited = new Promise((resolve) => child.on('exit', resolve));
  for (let i = 0; i < 150; i++) {
    const url = readFileSync(logFile, 'utf8')
      .match(/listening on (http:\/\/[0-9.:]+)/g)
      ?.at(-1);
    if (url) {
      return {
        url: url.slice('listening on '.length),
        dir,
        log: () => readFileSync(logFile, 'utf8'),
        async stop() {
          child.kill('SIGTERM');
          await exited;
        },
      };
    }
    if (child.exitCode !== null) break;
    await new Promise((r) => setTimeout(r, 100));
  }
  child.kill('SIGKILL');
  throw new Error(`the extra server ${name} did not start:\n${readFileSync(logFile, 'utf8')}`);
}

// Every message in a mailbox folder, oldest first.
export function mailIn(folder) {
  if (!existsSync(folder)) return [];
  return readdirSync(folder)
    .sort()
    .map((f) => readFileSync(join(folder, f), 'utf8'));
}

// Runs SQL in the test database as its superuser; answers what it printed.
export function sql(text) {
  const [command, prefix] =
    process.getuid() === 0
      ? ['runuser', ['-u', 'postgres', '--']]
      : ['sudo', ['-n', '-u', 'postgres', '--']];
  const psql = join(process.env.GX_PG_BIN ?? '/usr/lib/postgresql/15/bin', 'psql');
  const done = spawnSync(
    command,
    [
      ...prefix,
      psql,
      '-X',
      '-q',
      '-tA',
      '-v',
      'ON_ERROR_STOP=1',
      '-h',
      join(process.env.GX_TEST_PGROOT ?? '', 'sock'),
      '-p',
      String(process.env.GX_TEST_PGPORT),
      '-d',
      process.env.GX_TEST_DATABASE ?? '',
      '-f',
      '-',
    ],
    { input: text, encoding: 'utf8', timeout: 30_000 },
  );
  if (done.status !== 0) throw new Error(`psql failed: ${done.stderr}`);
  return done.stdout.trim();
}

// An access token of the backend's own role, as its jobs and functions use.
export function serviceToken() {
  const now = Math.floor(Date.now() / 1000);
  const part = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const unsigned = `${part({ alg: 'HS256', typ: 'JWT' })}.${part({ role: 'service_role', iat: now, exp: now + 600 })}`;
  return `${unsigned}.${createHmac('sha256', SECRET).update(unsigned).digest('base64url')}`;
}

// Waits until `probe` answers something truthy, and answers it.
export async function eventually(probe, what, timeoutMs = 10_000) {
  const deadline = Date.now() + timeoutMs;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > deadline) throw new Error(`gave up waiting for ${what}`);
    await new Promise((r) => setTimeout(r, 100));
  }
}

// The resident memory of the suite's server, in bytes.
export function serverMemory() {
  const pid = readFileSync(join(process.env.GX_TEST_SERVER_DIR ?? '', 'server.pid'), 'utf8').trim();
  const kb = readFileSync(`/proc/${pid}/status`, 'utf8').match(/^VmRSS:\s+(\d+) kB/m)[1];
  return Number(kb) * 1024;
}

// One request on a new connection from another local address (all of
// 127.0.0.0/8 is this machine), for what the server counts by client address.
export function requestFrom(localAddress, method, path, { headers = {}, body } = {}) {
  const { hostname, port } = new URL(BASE);
  return new Promise((resolve, reject) => {
    const req = request(
      {
        host: hostname,
        port,
        localAddress,
        method,
        path,
        agent: false,
        headers: {
          apikey: KEY,
          ...(body === undefined ? {} : { 'Content-Type': 'application/json' }),
          ...headers,
        },
      },
      (res) => {
        let text = '';
        res.setEncoding('utf8');
        res.on('data', (chunk) => (text += chunk));
        res.on('end', () => resolve({ status: res.statusCode, headers: res.headers, text }));
      },
    );
    req.on('error', reject);
    req.end(body === undefined ? undefined : JSON.stringify(body));
  });
}
