// The server under faults and abuse: limits decided before a body is read,
// tokens that must stay dead, sign-in guessing, hostile HTTP, storage names,
// and a database that restarts or goes away.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { connect } from 'node:net';
import { join } from 'node:path';
import { describe, it } from 'node:test';
import {
  BASE,
  KEY,
  SERVER_LOG,
  claimsOf,
  client,
  newestMail,
  rawFetch,
  requestFrom,
  sql,
} from './helpers.mjs';

const COMPANY = process.env.GX_WIRE_COMPANY;
const MEMBER = [process.env.GX_WIRE_MEMBER_EMAIL, process.env.GX_WIRE_MEMBER_PASSWORD];
const { hostname, port } = new URL(BASE);

// Sends raw bytes on a new connection and answers everything the server
// sends back until it closes or `untilText` has come.
function rawExchange(parts, { untilText, waitMs = 5000 } = {}) {
  return new Promise((resolve, reject) => {
    const socket = connect(Number(port), hostname);
    let received = '';
    const timer = setTimeout(() => {
      socket.destroy();
      resolve(received);
    }, waitMs);
    socket.on('data', (chunk) => {
      received += chunk.toString('latin1');
      if (untilText && received.includes(untilText)) {
        clearTimeout(timer);
        socket.destroy();
        resolve(received);
      }
    });
    socket.on('error', () => {});
    socket.on('close', () => {
      clearTimeout(timer);
      resolve(received);
    });
    socket.on('connect', async () => {
      for (const part of parts) {
        if (typeof part === 'function') await part(socket, () => received);
        else socket.write(part);
      }
    });
    socket.on('timeout', reject);
  });
}

const statusOf = (text) => Number(text.match(/^HTTP\/1\.1 (\d{3})/)?.[1]);

async function signIn([email, password]) {
  const sb = client();
  const { data, error } = await sb.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return { sb, session: data.session };
}

function postJson(path, body, headers = {}) {
  return rawFetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });
}

const EXPENSE = process.env.GX_WIRE_EXPENSE;

// A receipt under an expense of the company, named afresh each run.
const receiptPath = (name) => `${COMPANY}/${EXPENSE}/${String(Date.now()).slice(-9)}-${name}`;
// Any name in the tests' own bucket, which takes nested names.
const objectPath = (name) =>
  `${COMPANY}/0f0f0f0f-0000-4000-8000-${String(Date.now()).slice(-12)}/${name}`;

describe('limits decided from the header', () => {
  it('takes a declared 2 MB receipt and refuses a declared 30 MB one before reading it', async () => {
    const { session } = await signIn(MEMBER);
    const auth = { apikey: KEY, Authorization: `Bearer ${session.access_token}` };
    const small = await fetch(
      `${BASE}/storage/v1/object/expense-receipts/${receiptPath('two-mb.pdf')}`,
      {
        method: 'POST',
        headers: { ...auth, 'Content-Type': 'application/pdf' },
        body: Buffer.alloc(2 * 1024 * 1024, 7),
      },
    );
    assert.equal(small.status, 200, await small.text());

    const started = Date.now();
    const big = await rawExchange(
      [
        `POST /storage/v1/object/expense-receipts/${receiptPath('huge.pdf')} HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\n` +
          `Authorization: Bearer ${session.access_token}\r\nContent-Type: application/pdf\r\n` +
          `Content-Length: ${30 * 1024 * 1024}\r\n\r\n`,
      ],
      { untilText: '}' },
    );
    assert.equal(statusOf(big), 413, big);
    assert.ok(Date.now() - started < 3000, 'answered without waiting for the body');
  });

  it('refuses a body without the key, or with a bad token, before a byte of it is sent', async () => {
    const cases = [
      ['no key', `POST /rest/v1/wire_clients HTTP/1.1\r\nHost: x\r\n`, 401],
      ['wrong key', `POST /rest/v1/wire_clients HTTP/1.1\r\nHost: x\r\napikey: ${KEY}x\r\n`, 401],
      [
        'bad token',
        `POST /rest/v1/wire_clients HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\nAuthorization: Bearer a.b.c\r\n`,
        401,
      ],
      ['upload, no key', `POST /storage/v1/object/field/a/b.jpg HTTP/1.1\r\nHost: x\r\n`, 401],
      [
        'upload, bad token',
        `POST /storage/v1/object/field/a/b.jpg HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\nAuthorization: Bearer a.b.c\r\n`,
        400, // storage answers its refusals as 400 with the meaning in statusCode
      ],
    ];
    for (const [name, head, status] of cases) {
      // A body of 900 MB is declared and never sent: the answer must come anyway.
      const answer = await rawExchange([`${head}Content-Length: 943718400\r\n\r\n`], {
        untilText: '}',
      });
      assert.equal(statusOf(answer), status, `${name}: ${answer}`);
    }
  });

  it('answers Expect: 100-continue, and refuses transfer codings it does not know', async () => {
    const answer = await rawExchange(
      [
        `POST /rest/v1/rpc/wire_hello HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\nContent-Type: application/json\r\n` +
          `Expect: 100-continue\r\nContent-Length: 22\r\nConnection: close\r\n\r\n`,
        async (socket, received) => {
          for (let i = 0; i < 50 && !received().includes('100 Continue'); i++)
            await new Promise((r) => setTimeout(r, 20));
          socket.write('{"p_name":"continued"}');
        },
      ],
      { untilText: 'continued"' },
    );
    assert.match(answer, /^HTTP\/1\.1 100 Continue\r\n\r\nHTTP\/1\.1 200/, answer);

    for (const coding of ['gzip, chunked', 'identity', 'chunked, gzip']) {
      const refused = await rawExchange(
        [
          `POST /rest/v1/rpc/wire_add HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\nTransfer-Encoding: ${coding}\r\n\r\n` +
            `0\r\n\r\n`,
        ],
        { untilText: '}' },
      );
      assert.ok([400, 501].includes(statusOf(refused)), `${coding}: ${refused}`);
    }
    const faults = readFileSync(SERVER_LOG, 'utf8')
      .split('\n')
      .filter((line) => line.includes('error:') && line.includes(' 501 '));
    assert.deepEqual(faults, [], 'a coding the server does not take is no server fault');
  });

  it('escapes bytes that are not UTF-8 instead of echoing them into JSON', async () => {
    const res = await rawFetch('/rest/v1/no_such_%FF%FEtable');
    assert.equal(res.status, 404);
    const bytes = Buffer.from(await res.arrayBuffer());
    const text = new TextDecoder('utf-8', { fatal: true }).decode(bytes);
    assert.match(JSON.parse(text).message, /no_such_\uFFFD\uFFFDtable/);
  });

  it('keeps serving while many connections sit open and send nothing', async () => {
    const idle = [];
    for (let i = 0; i < 300; i++) {
      const socket = connect(Number(port), hostname);
      socket.on('error', () => {});
      idle.push(socket);
    }
    // Past a second of silence they make way for new clients.
    await new Promise((r) => setTimeout(r, 1200));
    try {
      const started = Date.now();
      const res = await fetch(`${BASE}/health`);
      assert.equal(res.status, 200);
      assert.ok(Date.now() - started < 3000);
    } finally {
      for (const socket of idle) socket.destroy();
    }
  });
});

describe('tokens that must stay dead', () => {
  it('ends a session on refresh-token reuse for good, grace interval or not', async () => {
    const { session } = await signIn(['wire.reuse@example.test', process.env.GX_WIRE_PASSWORD]);
    const renew = (token) =>
      postJson('/auth/v1/token?grant_type=refresh_token', { refresh_token: token });
    const second = await (await renew(session.refresh_token)).json();
    // Inside the interval a rotated token is a client racing itself: served.
    const raced = await (await renew(session.refresh_token)).json();
    assert.ok(raced.refresh_token, JSON.stringify(raced));
    await new Promise((r) => setTimeout(r, 2200));
    const reused = await renew(session.refresh_token);
    assert.equal((await reused.json()).error_code, 'refresh_token_already_used');
    // Every token of the family, however new, is dead at once and stays so.
    for (const token of [second.refresh_token, raced.refresh_token]) {
      const res = await renew(token);
      assert.equal(res.status, 400, `a token of the ended family got ${res.status}`);
    }
    const read = await rawFetch('/rest/v1/wire_clients?select=id', {
      headers: { Authorization: `Bearer ${raced.access_token}` },
    });
    assert.equal(read.status, 401);
  });

  it('ends the access token at sign-out, on REST, RPC, storage and the user endpoint', async () => {
    const { sb, session } = await signIn(['wire.a@example.test', process.env.GX_WIRE_PASSWORD]);
    const bearer = { Authorization: `Bearer ${session.access_token}` };
    const read = () => rawFetch('/rest/v1/wire_clients?select=id', { headers: bearer });
    assert.equal((await read()).status, 200);
    assert.equal((await sb.auth.signOut({ scope: 'local' })).error, null);
    const after = await read();
    assert.equal(after.status, 401);
    assert.equal((await after.json()).code, 'PT401');
    const call = await postJson('/rest/v1/rpc/wire_add', { a: 1, b: 2 }, bearer);
    assert.equal(call.status, 401);
    const user = await rawFetch('/auth/v1/user', { headers: bearer });
    assert.equal(user.status, 403);
    assert.ok(
      claimsOf(session.access_token).exp * 1000 > Date.now(),
      'the token itself has not expired',
    );
  });
});

describe('password guessing', () => {
  it('answers 429 from the eleventh wrong password in a minute, even for the right one', async () => {
    const email = 'guess.target@example.test';
    const statuses = [];
    for (let i = 0; i < 11; i++) {
      const res = await postJson('/auth/v1/token?grant_type=password', {
        email,
        password: `wrong-${i}`,
      });
      statuses.push(res.status);
      if (res.status === 429) {
        assert.equal((await res.json()).error_code, 'over_request_rate_limit');
        assert.ok(Number(res.headers.get('retry-after')) > 0);
      }
    }
    assert.deepEqual(statuses, [...Array(10).fill(400), 429]);
  });

  it('refuses a NUL inside any auth field instead of cutting the value short', async () => {
    const cases = [
      [
        '/auth/v1/token?grant_type=password',
        { email: 'wire.a@example.test\u0000x', password: 'y' },
      ],
      [
        '/auth/v1/token?grant_type=password',
        { email: 'wire.a@example.test', password: `${'p'}\u0000` },
      ],
      ['/auth/v1/otp', { email: 'wire.a@example.test\u0000.evil' }],
      ['/auth/v1/token?grant_type=refresh_token', { refresh_token: 'abcdefgh\u0000ijkl' }],
    ];
    for (const [path, body] of cases) {
      const res = await postJson(path, body);
      assert.equal(res.status, 400, path);
      assert.equal((await res.json()).error_code, 'validation_failed', path);
    }
  });
});

describe('storage object names', () => {
  it('refuses names no storage could hold with a clear 400, and keeps names that nest', async () => {
    const { sb } = await signIn(MEMBER);
    const bucket = sb.storage.from('wire-files');
    const bad = [`${COMPANY}/${'x'.repeat(256)}.jpg`, `${COMPANY}/a"b.jpg`, `${COMPANY}/a<b>.jpg`];
    for (const name of bad) {
      const up = await bucket.upload(name, Buffer.from('jpg'), { contentType: 'image/jpeg' });
      assert.equal(up.error?.status, 400, name);
      assert.equal(up.error?.statusCode, '400', name);
    }
    // Empty and dot parts, sent as they are (clients tidy them away).
    const { session } = await signIn(MEMBER);
    for (const name of [`${COMPANY}//a.jpg`, `${COMPANY}/../a.jpg`, `${COMPANY}/./a.jpg`]) {
      const answer = await rawExchange(
        [
          `POST /storage/v1/object/wire-files/${name} HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\n` +
            `Authorization: Bearer ${session.access_token}\r\nContent-Type: image/jpeg\r\n` +
            `Content-Length: 3\r\nConnection: close\r\n\r\njpg`,
        ],
        { untilText: '}' },
      );
      assert.equal(statusOf(answer), 400, answer);
      assert.match(answer, /"code":"InvalidKey"/, answer);
    }
    // One name is the folder of the next: both are objects of their own.
    const folder = objectPath('photo');
    for (const name of [folder, `${folder}/inside.jpg`]) {
      const up = await bucket.upload(name, Buffer.from(name), { contentType: 'image/jpeg' });
      assert.equal(up.error, null, name);
      const signed = await bucket.createSignedUrl(name, 60);
      assert.equal(await (await fetch(signed.data.signedUrl)).text(), name);
    }
  });
});

// The test cluster is shared by the whole run; it is restarted here and is
// running again when each test ends.
const PG_ROOT = process.env.GX_TEST_PGROOT;
const PG_BIN = process.env.GX_PG_BIN ?? '/usr/lib/postgresql/15/bin';

// The server the cluster starts keeps whatever output it is given, so it is
// sent to the cluster's log (-l), never to a pipe this test would wait on.
function pgCtl(...args) {
  const asPostgres =
    process.getuid() === 0
      ? ['runuser', ['-u', 'postgres', '--']]
      : ['sudo', ['-n', '-u', 'postgres', '--']];
  const done = spawnSync(
    asPostgres[0],
    [...asPostgres[1], join(PG_BIN, 'pg_ctl'), '-D', join(PG_ROOT, 'data'), ...args],
    { stdio: 'ignore', timeout: 60_000 },
  );
  assert.equal(done.status, 0, `pg_ctl ${args.join(' ')} failed`);
}

const PG_LOG = ['-l', join(PG_ROOT ?? '', 'postgres.log')];

// The options the cluster was started with, to start it again after a stop.
function startOptions() {
  const opts = readFileSync(join(PG_ROOT, 'data', 'postmaster.opts'), 'utf8').trim();
  const args = [...opts.matchAll(/"([^"]*)"/g)].map((m) => m[1]);
  const kept = [];
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '-D') i++;
    else kept.push(`'${args[i].replaceAll("'", "'\\''")}'`);
  }
  return kept.join(' ');
}

describe(
  'a database that restarts or goes away',
  { skip: !PG_ROOT && 'needs the test cluster', timeout: 60_000 },
  () => {
    it('serves the first read and the first write after a restart', async () => {
      const { session } = await signIn(MEMBER);
      const bearer = { Authorization: `Bearer ${session.access_token}` };
      // Connections of both kinds are open and idle when the database restarts.
      assert.equal(
        (await rawFetch('/rest/v1/wire_clients?select=id', { headers: bearer })).status,
        200,
      );
      assert.equal((await postJson('/rest/v1/rpc/wire_add', { a: 1, b: 1 }, bearer)).status, 200);
      pgCtl(...PG_LOG, '-m', 'fast', '-w', 'restart');
      const read = await rawFetch('/rest/v1/wire_clients?select=id', { headers: bearer });
      assert.equal(read.status, 200, await read.text());
      const write = await postJson('/rest/v1/wire_notes', { body: 'after restart' }, bearer);
      assert.equal(write.status, 201, await write.text());
      assert.equal((await postJson('/rest/v1/rpc/wire_add', { a: 2, b: 2 }, bearer)).status, 200);
    });

    it('answers 503 with one sentence on every route while it is down, and /health says so', async () => {
      const { session } = await signIn(MEMBER);
      const bearer = { Authorization: `Bearer ${session.access_token}` };
      const options = startOptions();
      pgCtl('-m', 'fast', '-w', 'stop');
      try {
        const health = await fetch(`${BASE}/health`);
        assert.equal(health.status, 503);
        assert.equal((await health.json()).database, 'unreachable');
        const calls = [
          () => rawFetch('/rest/v1/wire_clients?select=id', { headers: bearer }),
          () => postJson('/rest/v1/rpc/wire_add', { a: 1, b: 1 }, bearer),
          () =>
            postJson('/auth/v1/token?grant_type=password', {
              email: MEMBER[0],
              password: MEMBER[1],
            }),
          () =>
            postJson(`/storage/v1/object/sign/field/${COMPANY}/x.jpg`, { expiresIn: 60 }, bearer),
        ];
        for (const call of calls) {
          const res = await call();
          assert.equal(res.status, 503, res.url);
          const text = await res.text();
          assert.match(
            text,
            /The database cannot be reached right now\. Try again in a moment\./,
            text,
          );
        }
      } finally {
        pgCtl(...PG_LOG, '-w', '-o', options, 'start');
      }
      const health = await fetch(`${BASE}/health`);
      assert.equal(health.status, 200);
      assert.equal((await health.json()).database, 'ok');
    });
  },
);

// Puts a stand-in for one of the auth functions in place while `body` runs.
async function withStandIn(fn, args, standIn, body) {
  sql(`alter function auth.${fn}(${args}) rename to ${fn}_wire_kept;
       ${standIn}
       grant execute on function auth.${fn}(${args}) to authenticator;`);
  try {
    return await body();
  } finally {
    sql(`drop function auth.${fn}(${args});
         alter function auth.${fn}_wire_kept(${args}) rename to ${fn};`);
  }
}

describe('unexpected database output', { timeout: 30_000 }, () => {
  it('answers a logged 500 in the shape of the service instead of failing on it', async () => {
    const codeArgs = 'text, text, integer, integer, text';
    const codeAnswering = (json) =>
      `create function auth.gx_code_request(${codeArgs}) returns jsonb language sql as $$ select '${json}'::jsonb $$;`;
    const askCode = () =>
      postJson(
        '/auth/v1/otp',
        { email: 'wire.a@example.test' },
        { 'X-Supabase-Api-Version': '2024-01-01' },
      );
    const { session } = await signIn(['wire.b@example.test', process.env.GX_WIRE_PASSWORD]);
    const cases = [
      {
        what: 'a send limit without its wait',
        fn: 'gx_code_request',
        args: codeArgs,
        standIn: codeAnswering('{"error":"over_email_send_rate_limit"}'),
        call: askCode,
        message: 'Database error',
        logged: 'the database answered a send limit without its wait',
      },
      {
        what: 'a failure that is not a name',
        fn: 'gx_code_request',
        args: codeArgs,
        standIn: codeAnswering('{"error":7}'),
        call: askCode,
        message: 'Unexpected failure',
      },
      {
        what: 'no sign-out outcome at all',
        fn: 'gx_sign_out',
        args: 'uuid, uuid, text',
        standIn:
          'create function auth.gx_sign_out(uuid, uuid, text) returns setof boolean language sql as $$ select true where false $$;',
        call: () =>
          rawFetch('/auth/v1/logout?scope=local', {
            method: 'POST',
            headers: {
              Authorization: `Bearer ${session.access_token}`,
              'X-Supabase-Api-Version': '2024-01-01',
            },
          }),
        message: 'Database error',
        logged: 'the database answered no sign-out outcome',
      },
    ];
    for (const c of cases) {
      // Faults are logged at most once a second.
      await new Promise((r) => setTimeout(r, 1100));
      const res = await withStandIn(c.fn, c.args, c.standIn, c.call);
      assert.equal(res.status, 500, c.what);
      assert.deepEqual(
        await res.json(),
        { code: 'unexpected_failure', message: c.message },
        c.what,
      );
      if (c.logged)
        assert.ok(readFileSync(SERVER_LOG, 'utf8').includes(c.logged), `${c.what}: not logged`);
    }
  });
});

describe('the log', { timeout: 30_000 }, () => {
  it('logs a refusal raised on purpose as a refusal, not as a server fault, once a second', async () => {
    const calls = [];
    for (let i = 0; i < 5; i++) calls.push(postJson('/rest/v1/rpc/wire_fail', { p_code: 'P0002' }));
    const answers = await Promise.all(calls);
    for (const res of answers) assert.equal(res.status, 500);
    const log = readFileSync(SERVER_LOG, 'utf8');
    const lines = log.split('\n').filter((line) => line.includes('/rest/v1/rpc/wire_fail'));
    assert.ok(lines.length >= 1 && lines.length <= 2, lines.join('\n'));
    for (const line of lines)
      assert.match(line, / refused: POST \/rest\/v1\/rpc\/wire_fail 500 .*\(P0002\)/);
  });
});

describe('framing the server refuses', () => {
  it('closes the connection after the refusal, so nothing sent behind it is answered', async () => {
    const behind = `GET /rest/v1/wire_clients?select=id HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\n\r\n`;
    for (const coding of ['gzip', 'identity']) {
      const answer = await rawExchange([
        `POST /rest/v1/rpc/wire_add HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\nTransfer-Encoding: ${coding}\r\n\r\n` +
          behind,
      ]);
      assert.ok([400, 501].includes(statusOf(answer)), `${coding}: ${answer}`);
      assert.equal(answer.match(/HTTP\/1\.1 \d{3}/g).length, 1, `${coding}: ${answer}`);
    }
  });
});

describe('uploads decided before their body', () => {
  it('refuses a caller who may not add the file before a byte of it is sent', async () => {
    const { session } = await signIn(MEMBER);
    const outsider = await signIn([
      process.env.GX_WIRE_OUTSIDER_EMAIL,
      process.env.GX_WIRE_OUTSIDER_PASSWORD,
    ]);
    const ended = await signIn(['wire.b@example.test', process.env.GX_WIRE_PASSWORD]);
    assert.equal((await ended.sb.auth.signOut({ scope: 'local' })).error, null);
    const taken = objectPath('taken.jpg');
    const first = await fetch(`${BASE}/storage/v1/object/wire-files/${taken}`, {
      method: 'POST',
      headers: {
        apikey: KEY,
        Authorization: `Bearer ${session.access_token}`,
        'Content-Type': 'image/jpeg',
      },
      body: Buffer.from('jpg'),
    });
    assert.equal(first.status, 200, await first.text());
    const cases = [
      ['the public key alone', `field/${COMPANY}/key-only.jpg`, null, '403'],
      [
        'another company',
        `expense-receipts/${receiptPath('outsider.pdf')}`,
        outsider.session.access_token,
        '403',
      ],
      [
        'a signed-out token',
        `wire-files/${objectPath('ended.jpg')}`,
        ended.session.access_token,
        '403',
      ],
      ['a name already taken', `wire-files/${taken}`, session.access_token, '409'],
    ];
    for (const [what, path, token, statusCode] of cases) {
      const started = Date.now();
      const answer = await rawExchange(
        [
          `POST /storage/v1/object/${path} HTTP/1.1\r\nHost: x\r\napikey: ${KEY}\r\n` +
            (token ? `Authorization: Bearer ${token}\r\n` : '') +
            `Content-Type: ${path.endsWith('.pdf') ? 'application/pdf' : 'image/jpeg'}\r\n` +
            `Content-Length: ${20 * 1024 * 1024}\r\n\r\n`,
        ],
        { untilText: '}' },
      );
      assert.equal(statusOf(answer), 400, `${what}: ${answer}`);
      assert.match(answer, new RegExp(`"statusCode":"${statusCode}"`), `${what}: ${answer}`);
      assert.ok(Date.now() - started < 3000, `${what}: answered without waiting for the body`);
    }
  });
});

describe('one sign-in count per account', () => {
  it('answers an address too long for any account as a wrong sign-in, not a fault', async () => {
    // Past 320 bytes, in the middle of a two-byte letter.
    const email = `a${'\u00e9'.repeat(200)}@example.test`;
    const res = await requestFrom('127.0.0.7', 'POST', '/auth/v1/token?grant_type=password', {
      body: { email, password: 'x' },
    });
    assert.equal(res.status, 400, res.text);
    assert.equal(JSON.parse(res.text).error_code, 'invalid_credentials');
  });

  it('counts every spelling of an address the database matches as the same account', async () => {
    const password = process.env.GX_WIRE_PASSWORD;
    // Upper case, the Kelvin sign for "K", a dotted capital I, spaces around.
    const spellings = [
      'kit.spelling@example.test',
      'KIT.SPELLING@EXAMPLE.TEST',
      '\u212Ait.spelling@example.test',
      'k\u0130t.spelling@example.test',
      ' Kit.Spelling@example.test ',
    ];
    const signIn = (from, email, pw) =>
      requestFrom(from, 'POST', '/auth/v1/token?grant_type=password', {
        body: { email, password: pw },
      });
    for (const email of spellings) {
      const res = await signIn('127.0.0.4', email, password);
      assert.equal(res.status, 200, `${JSON.stringify(email)} finds the account: ${res.text}`);
    }
    for (let i = 0; i < 10; i++) {
      const res = await signIn('127.0.0.4', spellings[i % spellings.length], `wrong-${i}`);
      assert.equal(res.status, 400, res.text);
    }
    // From another address, in yet another spelling, with the right password.
    const locked = await signIn('127.0.0.5', spellings[2], password);
    assert.equal(locked.status, 429, locked.text);
    assert.equal(JSON.parse(locked.text).error_code, 'over_request_rate_limit');
  });
});

const meanMs = (times) => times.reduce((a, b) => a + b, 0) / times.length;

async function timed(call) {
  const started = performance.now();
  const res = await call();
  return { res, ms: performance.now() - started };
}

describe('sign-in codes', () => {
  it('answers a code request alike for an address with an account and one without', async () => {
    const run = `${Date.now()}`.slice(-8);
    const known = ['code.one@example.test', 'code.two@example.test', 'code.three@example.test'];
    const unknown = known.map((_, i) => `nobody.${run}.${i}@example.test`);
    const ask = (email) => timed(() => postJson('/auth/v1/otp', { email, create_user: false }));
    const times = { known: [], unknown: [] };
    for (let i = 0; i < known.length; i++) {
      for (const [kind, email] of [
        ['known', known[i]],
        ['unknown', unknown[i]],
      ]) {
        const { res, ms } = await ask(email);
        assert.equal(res.status, 200, `${email}: ${res.status}`);
        assert.equal(await res.text(), '{}', email);
        times[kind].push(ms);
      }
    }
    const gap = Math.abs(meanMs(times.known) - meanMs(times.unknown));
    assert.ok(gap < 40, `the answer times differ by ${gap} ms: ${JSON.stringify(times)}`);
    for (const email of [known[0], unknown[0]]) {
      const again = await postJson('/auth/v1/otp', { email });
      assert.equal(again.status, 429, email);
      assert.equal((await again.json()).error_code, 'over_email_send_rate_limit', email);
    }
    assert.ok(newestMail(known[0]), 'the account got its code');
    assert.equal(newestMail(unknown[0]), null);
  });

  it('limits wrong codes per client address', async () => {
    const statuses = [];
    for (let i = 0; i < 22; i++) {
      const res = await requestFrom('127.0.0.3', 'POST', '/auth/v1/verify', {
        body: { type: 'email', email: `guess.${i}@example.test`, token: '123456' },
      });
      statuses.push(res.status);
      if (res.status === 429) assert.ok(Number(res.headers['retry-after']) > 0);
    }
    assert.deepEqual(statuses, [...Array(20).fill(403), 429, 429]);
  });

  it('lets no other client address spend the guesses of the one that asked for the code', async () => {
    const email = 'code.guarded@example.test';
    const asked = await postJson('/auth/v1/otp', { email });
    assert.equal(asked.status, 200);
    const code = newestMail(email).match(/\b(\d{6})\b/)[1];
    const wrong = String((Number(code) + 1) % 1000000).padStart(6, '0');
    for (let i = 0; i < 6; i++) {
      const res = await requestFrom('127.0.0.2', 'POST', '/auth/v1/verify', {
        body: { type: 'email', email, token: wrong },
      });
      assert.equal(res.status, 403);
    }
    const res = await postJson('/auth/v1/verify', { type: 'email', email, token: code });
    const answer = await res.text();
    assert.equal(res.status, 200, answer);
    assert.equal(JSON.parse(answer).user.email, email);
  });
});

describe('password hashes', () => {
  const costOf = (email) =>
    sql(
      `select substring(encrypted_password from 5 for 2) from auth.users where email = '${email}'`,
    );

  it('rehashes an old cheap hash at the next sign-in, which then still works', async () => {
    const email = 'cost.old@example.test';
    assert.equal(costOf(email), '06');
    for (let i = 0; i < 2; i++) {
      const res = await postJson('/auth/v1/token?grant_type=password', {
        email,
        password: process.env.GX_WIRE_PASSWORD,
      });
      assert.equal(res.status, 200, await res.text());
      assert.equal(costOf(email), '10');
    }
  });

  it('spends as long on an address without an account as on a wrong password', async () => {
    const signIn = (email) =>
      timed(() =>
        requestFrom('127.0.0.6', 'POST', '/auth/v1/token?grant_type=password', {
          body: { email, password: 'not-the-password' },
        }),
      );
    const times = { account: [], none: [] };
    for (let i = 0; i < 4; i++) {
      const account = await signIn('wire.a@example.test');
      const none = await signIn(`nobody.${i}.${Date.now()}@example.test`);
      assert.equal(account.res.status, 400);
      assert.equal(none.res.status, 400);
      times.account.push(account.ms);
      times.none.push(none.ms);
    }
    // A check at the raised cost takes tens of milliseconds, however fast the machine.
    assert.ok(meanMs(times.account) > 30, JSON.stringify(times));
    const gap = Math.abs(meanMs(times.account) - meanMs(times.none));
    assert.ok(gap < 0.5 * meanMs(times.account), JSON.stringify(times));
  });
});

describe('answer sizes', () => {
  it('answers at most the hosted row limit, and refuses an answer too large with a sentence', async () => {
    const all = await rawFetch('/rest/v1/wire_big?select=id&order=id');
    assert.equal(all.status, 200);
    assert.equal((await all.json()).length, 1000);
    assert.equal(all.headers.get('content-range'), '0-999/*');
    const counted = await rawFetch('/rest/v1/wire_big?select=id&order=id', {
      headers: { Prefer: 'count=exact' },
    });
    assert.equal(counted.status, 206);
    assert.equal(counted.headers.get('content-range'), '0-999/1200');
    const tail = await rawFetch('/rest/v1/wire_big?select=id&order=id&limit=5&offset=1198');
    assert.deepEqual(await tail.json(), [{ id: 1199 }, { id: 1200 }]);

    const huge = await rawFetch('/rest/v1/wire_big?select=id,body');
    assert.equal(huge.status, 400);
    const refusal = await huge.json();
    assert.equal(refusal.code, '54000');
    assert.match(refusal.message, /^The answer would be larger than 8 MB\. Ask for fewer rows/);
    const half = await rawFetch('/rest/v1/wire_big?select=id,body&limit=500');
    assert.equal(half.status, 200);
    assert.equal((await half.json()).length, 500);
  });
});
