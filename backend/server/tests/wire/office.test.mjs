// What a backend says it is before anyone signs in, the first start that only
// an office backend has, and the first password of an invited account that
// only a development backend sets.
import assert from 'node:assert/strict';
import { spawnSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import { join } from 'node:path';
import { after, before, describe, it } from 'node:test';
import { BASE, KEY, SERVER_LOG, client, startServer } from './helpers.mjs';

const SEEDED = !!process.env.GX_WIRE_COMPANY?.startsWith('a1000000');
const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';

function callFunction(base, name, body) {
  return fetch(`${base}/functions/v1/${name}`, {
    method: 'POST',
    headers: { apikey: KEY, 'Content-Type': 'application/json' },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}

describe('the backend says what it is', () => {
  const servers = {};
  before(async () => {
    servers.office = await startServer('kind-office', { GX_BACKEND_KIND: 'office' });
    servers.production = await startServer('kind-production', { GX_BACKEND_KIND: 'production' });
  });
  after(async () => {
    await servers.office?.stop();
    await servers.production?.stop();
  });

  const kinds = [
    // The suite's own server has no kind set: the demo and the tests.
    ['development', () => BASE, undefined],
    ['office', () => servers.office.url, SEEDED ? false : undefined],
    ['production', () => servers.production.url, undefined],
  ];
  for (const [kind, base, firstStart] of kinds) {
    it(`a ${kind} backend answers its kind in the sign-in settings`, async () => {
      const res = await fetch(`${base()}/auth/v1/settings`, { headers: { apikey: KEY } });
      assert.equal(res.status, 200);
      const body = await res.json();
      assert.equal(body.gantrex.backend, kind);
      if (firstStart !== undefined) assert.equal(body.gantrex.first_start, firstStart);
      if (kind !== 'office') assert.equal('first_start' in body.gantrex, false);
      // The rest is what the hosted sign-in service answers there.
      assert.equal(body.external.email, true);
      assert.equal(body.disable_signup, true);
    });
  }

  it('wants the publishable key, like every other call', async () => {
    const res = await fetch(`${BASE}/auth/v1/settings`);
    assert.equal(res.status, 401);
    assert.equal(
      (await fetch(`${BASE}/auth/v1/settings/more`, { headers: { apikey: KEY } })).status,
      404,
    );
  });

  it('refuses to start with a kind it does not know', () => {
    const bin =
      process.env.GX_SERVER_BIN ??
      join(process.env.GX_BUILD_DIR ?? '', 'backend/server/gx-backend');
    const run = spawnSync(bin, [], {
      env: { ...process.env, GX_BACKEND_KIND: 'staging' },
      encoding: 'utf8',
      timeout: 10_000,
    });
    assert.equal(run.status, 2);
    assert.match(run.stderr, /GX_BACKEND_KIND must be development, office or production\./);
  });

  describe('the first start', () => {
    const owner = { company_name: 'Maple', owner_name: 'Mia', owner_email: 'mia@maple.ca' };

    it('exists only on an office backend', async () => {
      for (const base of [BASE, servers.production.url]) {
        const res = await callFunction(base, 'office-first-start', owner);
        assert.equal(res.status, 404);
        assert.equal((await res.json()).code, 'NOT_FOUND');
      }
    });

    it(
      'is refused once the office has its company',
      { skip: !SEEDED && 'needs a company' },
      async () => {
        const res = await callFunction(servers.office.url, 'office-first-start', owner);
        assert.equal(res.status, 400);
        assert.deepEqual(await res.json(), {
          code: '22023',
          error:
            'this office already has its company; its owner signs in and invites everyone else.',
        });
      },
    );

    it('answers a body that is not an object with its sentence', async () => {
      const res = await callFunction(servers.office.url, 'office-first-start', '[1]');
      assert.equal(res.status, 400);
      assert.match((await res.json()).error, /company_name, owner_name and owner_email/);
    });
  });

  describe(
    'the first password of an invited account',
    { skip: !SEEDED && 'needs the seeded companies' },
    () => {
      const password = `first-${Date.now()}`;
      const email = `nia.${Date.now()}@example.test`;
      let token;
      before(async () => {
        const sb = client();
        const { error } = await sb.auth.signInWithPassword({
          email: 'owner@example.test',
          password: process.env.GX_WIRE_MEMBER_PASSWORD,
        });
        if (error) throw error;
        const made = await sb.rpc('create_invite', {
          p_tenant_id: COMPANY_A,
          p_email: email,
          p_display_name: 'Nia',
          p_role: 'worker',
          p_project_ids: [],
        });
        if (made.error) throw made.error;
        token = made.data.token;
      });

      it('is not set by an office or a production backend', async () => {
        for (const base of [servers.office.url, servers.production.url]) {
          const res = await callFunction(base, 'invite-password', { token, email, password });
          assert.equal(res.status, 404);
        }
      });

      it('is set for the invited address only, once, and then signs in', async () => {
        const wrong = await callFunction(BASE, 'invite-password', {
          token,
          email: 'someone.else@example.test',
          password,
        });
        assert.equal(wrong.status, 403);
        assert.equal((await wrong.json()).code, '42501');

        const res = await callFunction(BASE, 'invite-password', { token, email, password });
        assert.equal(res.status, 200);
        assert.deepEqual(await res.json(), { email });
        const { error } = await client().auth.signInWithPassword({ email, password });
        assert.equal(error, null);

        const again = await callFunction(BASE, 'invite-password', {
          token,
          email,
          password: 'another one',
        });
        assert.equal(again.status, 400);
        assert.match((await again.json()).error, /already has a password/);
        assert.equal(readFileSync(SERVER_LOG, 'utf8').includes(password), false);
      });
    },
  );
});
