import assert from 'node:assert/strict';
import { describe, it } from 'node:test';
import { BASE, client, rawFetch } from './helpers.mjs';

const COMPANY = process.env.GX_WIRE_COMPANY;
const MEMBER = [process.env.GX_WIRE_MEMBER_EMAIL, process.env.GX_WIRE_MEMBER_PASSWORD];
const OUTSIDER = [process.env.GX_WIRE_OUTSIDER_EMAIL, process.env.GX_WIRE_OUTSIDER_PASSWORD];

async function as([email, password]) {
  const sb = client();
  const { error } = await sb.auth.signInWithPassword({ email, password });
  if (error) throw error;
  return sb;
}

const EXPENSE = process.env.GX_WIRE_EXPENSE;

// A receipt sits under an expense of the company; uploads never replace, so
// each run names its files afresh.
const receiptPath = (name) => `${COMPANY}/${EXPENSE}/${String(Date.now()).slice(-9)}-${name}`;

describe('storage', () => {
  it('uploads once, refuses a duplicate, signs a link that serves the bytes', async () => {
    const sb = await as(MEMBER);
    const bucket = sb.storage.from('expense-receipts');
    const path = receiptPath('receipt-1.pdf');
    const up = await bucket.upload(path, Buffer.from('%PDF-1.4 receipt'), {
      contentType: 'application/pdf',
    });
    assert.equal(up.error, null);
    assert.equal(up.data.path, path);
    const dup = await bucket.upload(path, Buffer.from('other bytes'), {
      contentType: 'application/pdf',
    });
    assert.equal(dup.error.status, 400);
    assert.equal(dup.error.statusCode, '409');
    const signed = await bucket.createSignedUrl(path, 300);
    assert.equal(signed.error, null);
    assert.ok(
      signed.data.signedUrl.startsWith(
        `${BASE}/storage/v1/object/sign/expense-receipts/${path}?token=`,
      ),
    );
    const res = await fetch(signed.data.signedUrl);
    assert.equal(res.status, 200);
    assert.equal(res.headers.get('content-type'), 'application/pdf');
    assert.equal(await res.text(), '%PDF-1.4 receipt');
  });

  it('refuses links to other paths, changed tokens and expired links', async () => {
    const sb = await as(MEMBER);
    const bucket = sb.storage.from('expense-receipts');
    const path = receiptPath('receipt-2.png');
    await bucket.upload(path, Buffer.from('png bytes'), { contentType: 'image/png' });
    const { data } = await bucket.createSignedUrl(path, 1);
    const other = data.signedUrl.replace('receipt-2.png', 'receipt-1.pdf');
    assert.equal((await (await fetch(other)).json()).code, 'InvalidSignature');
    const changed = data.signedUrl.slice(0, -2) + (data.signedUrl.endsWith('A') ? 'BB' : 'AA');
    assert.equal((await fetch(changed)).status, 400);
    await new Promise((r) => setTimeout(r, 2100));
    const late = await fetch(data.signedUrl);
    assert.equal(late.status, 400);
    assert.equal((await late.json()).code, 'InvalidJWT');
  });

  it('decides in SQL who may upload or sign, by the company in the path', async () => {
    const outsider = await as(OUTSIDER);
    const path = receiptPath('receipt-3.pdf');
    const pdf = { contentType: 'application/pdf' };
    const up = await outsider.storage.from('expense-receipts').upload(path, Buffer.from('x'), pdf);
    assert.equal(up.error.statusCode, '403');
    const member = await as(MEMBER);
    assert.equal(
      (await member.storage.from('expense-receipts').upload(path, Buffer.from('x'), pdf)).error,
      null,
    );
    const sign = await outsider.storage.from('expense-receipts').createSignedUrl(path, 300);
    assert.equal(sign.error.statusCode, '404');
    const anonymous = await client()
      .storage.from('expense-receipts')
      .upload(receiptPath('anon.pdf'), Buffer.from('x'), { contentType: 'application/pdf' });
    assert.equal(anonymous.error.status, 400);
  });

  it('keeps every object inside its bucket', async () => {
    const sb = await as(MEMBER);
    const { data } = await sb.auth.getSession();
    const token = data.session.access_token;
    for (const path of [
      `${COMPANY}/../../escape.txt`,
      `${COMPANY}/%2e%2e/escape.txt`,
      `${COMPANY}//double.txt`,
      `${COMPANY}/nul%00.txt`,
      `${COMPANY}/caf%C3%A9.txt`,
    ]) {
      const res = await rawFetch(`/storage/v1/object/expense-receipts/${path}`, {
        method: 'POST',
        headers: {
          Authorization: `Bearer ${token}`,
          'Content-Type': 'text/plain',
          'x-upsert': 'false',
        },
        body: 'x',
      });
      assert.equal(res.status, 400, path);
      assert.ok(['InvalidKey', 'AccessDenied'].includes((await res.json()).code), path);
    }
    const unknown = await sb.storage
      .from('no-such-bucket')
      .upload(`${COMPANY}/a.txt`, Buffer.from('x'));
    assert.equal(unknown.error.statusCode, '404');
  });

  it('takes only the types and sizes the receipts bucket allows', async () => {
    const sb = await as(MEMBER);
    const { data } = await sb.auth.getSession();
    const cases = [
      ['a 2 MB PDF', 'receipt.pdf', 2 * 1024 * 1024, 'application/pdf', null],
      ['a PNG with a parameter', 'receipt.png', 1000, 'Image/PNG; charset=binary', null],
      [
        'an 11 MB PDF',
        'big.pdf',
        11 * 1024 * 1024,
        'application/pdf',
        ['413', 'The object exceeded the maximum allowed size'],
      ],
      [
        'a program',
        'setup.pdf',
        1000,
        'application/x-msdownload',
        ['415', 'mime type application/x-msdownload is not supported'],
      ],
      [
        'a web page',
        'page.pdf',
        1000,
        'text/html',
        ['415', 'mime type text/html is not supported'],
      ],
      [
        'no type at all',
        'receipt.jpg',
        1000,
        null,
        ['415', 'mime type application/octet-stream is not supported'],
      ],
    ];
    for (const [why, name, size, type, refusal] of cases) {
      const path = receiptPath(name);
      const res = await rawFetch(`/storage/v1/object/expense-receipts/${path}`, {
        method: 'POST',
        headers: {
          Authorization: `Bearer ${data.session.access_token}`,
          'x-upsert': 'false',
          ...(type ? { 'Content-Type': type } : {}),
        },
        body: new Uint8Array(size).fill(1),
      });
      const body = await res.json();
      const link = await sb.storage.from('expense-receipts').createSignedUrl(path, 60);
      if (refusal) {
        assert.deepEqual([res.status, body.statusCode, body.message], [400, ...refusal], why);
        assert.equal(link.error?.statusCode, '404', `${why}: nothing is stored`);
      } else {
        assert.equal(res.status, 200, `${why}: ${JSON.stringify(body)}`);
        assert.equal(link.error, null, why);
      }
    }
  });
});
