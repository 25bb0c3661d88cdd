import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { BASE, client, rawFetch } from './helpers.mjs';

const ORIGIN = process.env.GX_WIRE_ORIGIN;

describe('CORS', () => {
  it('answers a preflight for the page origin with the headers the page sends', async () => {
    const res = await fetch(`${BASE}/rest/v1/wire_clients`, {
      method: 'OPTIONS',
      headers: {
        Origin: ORIGIN,
        'Access-Control-Request-Method': 'PATCH',
        'Access-Control-Request-Headers':
          'apikey,authorization,content-type,prefer,x-region,x-upsert',
      },
    });
    assert.ok(res.status === 200 || res.status === 204);
    assert.equal(res.headers.get('access-control-allow-origin'), ORIGIN);
    const allowed = res.headers.get('access-control-allow-headers');
    for (const h of ['apikey', 'authorization', 'content-type', 'prefer', 'x-region', 'x-upsert'])
      assert.ok(allowed.includes(h), h);
    assert.ok(res.headers.get('access-control-allow-methods').includes('PATCH'));
  });

  it('gives other origins nothing', async () => {
    const pre = await fetch(`${BASE}/rest/v1/wire_clients`, {
      method: 'OPTIONS',
      headers: { Origin: 'https://evil.example', 'Access-Control-Request-Method': 'GET' },
    });
    assert.equal(pre.headers.get('access-control-allow-origin'), null);
    const get = await rawFetch('/rest/v1/wire_clients?select=id', {
      headers: { Origin: 'https://evil.example' },
    });
    assert.equal(get.headers.get('access-control-allow-origin'), null);
    const ok = await rawFetch('/rest/v1/wire_clients?select=id', { headers: { Origin: ORIGIN } });
    assert.equal(ok.headers.get('access-control-allow-origin'), ORIGIN);
    assert.ok(
      ok.headers.get('access-control-expose-headers').toLowerCase().includes('content-range'),
    );
  });
});

describe('edge functions', () => {
  it('answers an unknown function with the hosted 404 shape', async () => {
    const { error } = await client().functions.invoke('no-such-function', { body: { a: 1 } });
    assert.equal(error.context.status, 404);
    assert.deepEqual(await error.context.json(), {
      code: 'NOT_FOUND',
      message: 'Requested function was not found',
    });
  });
});

describe('limits', () => {
  it('refuses a JSON body over 1 MB and keeps serving', async () => {
    const res = await rawFetch('/rest/v1/wire_clients', {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ id: 50, name: 'x'.repeat(1_100_000) }),
    });
    assert.equal(res.status, 413);
    assert.equal((await rawFetch('/rest/v1/wire_clients?select=id&id=eq.1')).status, 200);
  });
});
