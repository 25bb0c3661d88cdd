import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { createHmac } from 'node:crypto';
import { describe, it } from 'node:test';
import {
  BASE,
  KEY,
  PASSWORD,
  SECRET,
  SERVER_LOG,
  claimsOf,
  client,
  newestMail,
  rawFetch,
  sql,
} from './helpers.mjs';

function postJson(path, body, headers = {}) {
  return rawFetch(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json', ...headers },
    body: JSON.stringify(body),
  });
}

function sign(payload, secret = SECRET, header = { alg: 'HS256', typ: 'JWT' }) {
  const enc = (o) => Buffer.from(JSON.stringify(o)).toString('base64url');
  const input = `${enc(header)}.${enc(payload)}`;
  return `${input}.${createHmac('sha256', secret).update(input).digest('base64url')}`;
}

describe('password sign-in', () => {
  it('answers a session with a verified HS256 token and a well-formed refresh token', async () => {
    const { data, error } = await client().auth.signInWithPassword({
      email: 'wire.a@example.test',
      password: PASSWORD,
    });
    assert.equal(error, null);
    const s = data.session;
    assert.equal(s.expires_in, 3600);
    assert.equal(s.user.email, 'wire.a@example.test');
    assert.match(s.refresh_token, /^[A-Za-z0-9._-]{8,1024}$/);
    const claims = claimsOf(s.access_token);
    assert.equal(claims.role, 'authenticated');
    assert.equal(claims.sub, s.user.id);
    assert.ok(claims.session_id);
    assert.equal(JSON.parse(Buffer.from(s.access_token.split('.')[0], 'base64url')).alg, 'HS256');
  });

  it('refuses a wrong password or unknown address the same way', async () => {
    for (const email of ['wire.a@example.test', 'nobody@example.test']) {
      const { error } = await client().auth.signInWithPassword({
        email,
        password: 'wrong-password',
      });
      assert.equal(error.status, 400);
      assert.equal(error.code, 'invalid_credentials');
    }
    const old = await postJson('/auth/v1/token?grant_type=password', {
      email: 'x@example.test',
      password: 'y',
    });
    assert.deepEqual(await old.json(), {
      code: 400,
      error_code: 'invalid_credentials',
      msg: 'Invalid login credentials',
    });
  });
});

describe('refresh tokens', () => {
  it('rotates, and a reused old token revokes the family after the reuse interval', async () => {
    const sb = client();
    const first = (
      await sb.auth.signInWithPassword({ email: 'wire.reuse@example.test', password: PASSWORD })
    ).data.session;
    const renew = (token) =>
      postJson('/auth/v1/token?grant_type=refresh_token', { refresh_token: token });
    const second = await (await renew(first.refresh_token)).json();
    assert.ok(second.access_token);
    assert.notEqual(second.refresh_token, first.refresh_token);
    assert.equal(claimsOf(second.access_token).session_id, claimsOf(first.access_token).session_id);
    // The server under test runs with a reuse interval of 2 s.
    await new Promise((r) => setTimeout(r, 2200));
    const reused = await renew(first.refresh_token);
    assert.equal(reused.status, 400);
    assert.equal((await reused.json()).error_code, 'refresh_token_already_used');
    const child = await renew(second.refresh_token);
    assert.equal(child.status, 400, 'the whole family is revoked');
  });

  it('refuses unknown and malformed tokens', async () => {
    const cases = [
      ['abcdefghijkl', 'refresh_token_not_found'],
      ['short', 'validation_failed'],
      ["bad token'--", 'validation_failed'],
      ['x'.repeat(1025), 'validation_failed'],
    ];
    for (const [token, code] of cases) {
      const res = await postJson('/auth/v1/token?grant_type=refresh_token', {
        refresh_token: token,
      });
      assert.equal(res.status, 400);
      assert.equal((await res.json()).error_code, code);
    }
  });
});

describe('e-mail codes', () => {
  it('sends a code to the mailbox, signs in with it once, and logs no code', async () => {
    const email = 'wire.code@example.test';
    const sb = client();
    const sent = await sb.auth.signInWithOtp({ email, options: { shouldCreateUser: false } });
    assert.equal(sent.error, null);
    const mail = newestMail(email);
    const code = mail.match(/\b(\d{6})\b/)[1];
    assert.ok(!readFileSync(SERVER_LOG, 'utf8').includes(code), 'the code stays out of the log');
    const again = await sb.auth.signInWithOtp({ email, options: { shouldCreateUser: false } });
    assert.equal(again.error.status, 429);
    const wrong = await sb.auth.verifyOtp({
      email,
      token: code === '000000' ? '111111' : '000000',
      type: 'email',
    });
    assert.equal(wrong.error.code, 'otp_expired');
    const ok = await sb.auth.verifyOtp({ email, token: code, type: 'email' });
    assert.equal(ok.error, null);
    assert.equal(ok.data.session.user.email, email);
    assert.equal(claimsOf(ok.data.session.access_token).amr[0].method, 'otp');
    const twice = await sb.auth.verifyOtp({ email, token: code, type: 'email' });
    assert.equal(twice.error.status, 403);
  });

  it('never creates a user, and answers as if it had sent a code', async () => {
    const res = await client().auth.signInWithOtp({
      email: 'stranger@example.test',
      options: { shouldCreateUser: true },
    });
    assert.equal(res.error, null);
    assert.equal(newestMail('stranger@example.test'), null);
    assert.equal(sql("select count(*) from auth.users where email = 'stranger@example.test'"), '0');
  });

  it('stops taking guesses after a few wrong ones', async () => {
    const email = 'wire.b@example.test';
    assert.equal((await client().auth.signInWithOtp({ email })).error, null);
    const code = newestMail(email).match(/\b(\d{6})\b/)[1];
    const wrong = String((Number(code) + 1) % 1000000).padStart(6, '0');
    for (let i = 0; i < 5; i++)
      await client().auth.verifyOtp({ email, token: wrong, type: 'email' });
    const late = await client().auth.verifyOtp({ email, token: code, type: 'email' });
    assert.equal(late.error.code, 'otp_expired');
  });
});

describe('sign-out and tokens on REST', () => {
  it('signs out locally; the refresh token dies with the session', async () => {
    const sb = client();
    const { session } = (
      await sb.auth.signInWithPassword({ email: 'wire.a@example.test', password: PASSWORD })
    ).data;
    assert.equal((await sb.auth.signOut({ scope: 'local' })).error, null);
    const renew = await postJson('/auth/v1/token?grant_type=refresh_token', {
      refresh_token: session.refresh_token,
    });
    assert.equal(renew.status, 400);
  });

  it('refuses expired, forged and foreign-algorithm tokens with PGRST301', async () => {
    const now = Math.floor(Date.now() / 1000);
    const good = {
      sub: '00000000-0000-0000-0000-000000000001',
      role: 'authenticated',
      exp: now + 600,
    };
    const tokens = [
      sign({ ...good, exp: now - 120 }),
      sign(good, 'not-the-secret-not-the-secret-not-the-secret'),
      sign(good, SECRET, { alg: 'none', typ: 'JWT' }),
      sign(good, SECRET, { alg: 'HS512', typ: 'JWT' }),
      sign({ ...good, role: 'postgres' }),
      sign({ sub: good.sub, role: 'authenticated' }),
      'a.b',
    ];
    for (const token of tokens) {
      const res = await rawFetch('/rest/v1/wire_clients?select=id', {
        headers: { Authorization: `Bearer ${token}` },
      });
      assert.equal(res.status, 401, token);
      assert.equal((await res.json()).code, 'PGRST301');
    }
    const ok = await rawFetch('/rest/v1/wire_clients?select=id', {
      headers: { Authorization: `Bearer ${sign(good)}` },
    });
    assert.equal(ok.status, 200);
  });

  it('requires the publishable key', async () => {
    const none = await fetch(`${BASE}/rest/v1/wire_clients`);
    assert.equal(none.status, 401);
    const wrong = await fetch(`${BASE}/rest/v1/wire_clients`, { headers: { apikey: KEY + 'x' } });
    assert.equal(wrong.status, 401);
  });
});
