// Edge functions: send-invite checks the caller and the link in the
// database, mails the link and records the sending; test mode sends nothing.
import assert from 'node:assert/strict';
import { after, before, describe, it } from 'node:test';
import { KEY, MAILBOX, client, mailIn, startServer } from './helpers.mjs';

const SEEDED = !!process.env.GX_WIRE_COMPANY?.startsWith('a1000000');
const PASSWORD = process.env.GX_WIRE_MEMBER_PASSWORD;
const COMPANY_A = 'a1000000-0000-4000-8000-000000000000';
const COMPANY_B = 'b1000000-0000-4000-8000-000000000000';
// The seeded open invite: office in company A, for invitee@example.test.
const INVITE = 'a8000000-0000-4000-8000-000000000001';
const TOKEN = '5eed00000000000000000000000000a1';

async function tokenOf(email) {
  const sb = client();
  const { data, error } = await sb.auth.signInWithPassword({ email, password: PASSWORD });
  if (error) throw error;
  return { sb, token: data.session.access_token };
}

function sendInvite(base, token, body) {
  return fetch(`${base}/functions/v1/send-invite`, {
    method: 'POST',
    headers: {
      apikey: KEY,
      Authorization: `Bearer ${token ?? KEY}`,
      'Content-Type': 'application/json',
      'x-region': 'ca-central-1',
    },
    body: typeof body === 'string' ? body : JSON.stringify(body),
  });
}

async function sendCount(sb) {
  const { data, error } = await sb
    .from('invites')
    .select('send_count,sent_at')
    .eq('id', INVITE)
    .single();
  if (error) throw error;
  return data;
}

describe('send-invite', { skip: !SEEDED && 'needs the seeded demo companies' }, () => {
  const base = process.env.GX_TEST_BACKEND_URL;
  let owner;
  before(async () => {
    owner = await tokenOf('owner@example.test');
  });

  it('mails the invite link to the invited address and records the sending', async () => {
    const before = await sendCount(owner.sb);
    const res = await sendInvite(base, owner.token, {
      tenant_id: COMPANY_A,
      invite_id: INVITE,
      token: TOKEN,
    });
    assert.equal(res.status, 200);
    // The answer names the very link the message carries, for the page to show.
    const link = `http://127.0.0.1:54323/#invite=${TOKEN}`;
    assert.deepEqual(await res.json(), { sent: true, link });
    const mail = mailIn(MAILBOX).findLast((m) => m.includes('To: invitee@example.test\r\n'));
    assert.ok(mail, 'a message for the invited address');
    assert.match(mail, /Subject: You are invited to join Alder Ridge Builders on Gantrex\r\n/);
    assert.ok(mail.includes(`http://127.0.0.1:54323/#invite=${TOKEN}\r\n`), mail);
    assert.match(mail, /Hello Ivy Invitee,/);
    assert.match(mail, /as Office\./);
    const after = await sendCount(owner.sb);
    assert.equal(after.send_count, before.send_count + 1);
    assert.ok(after.sent_at && Date.parse(after.sent_at) > Date.now() - 60_000);
  });

  it('refuses callers and links that may not send this invite, and sends nothing then', async () => {
    const office = await tokenOf('office@example.test');
    const worker = await tokenOf('worker@example.test');
    const outsider = await tokenOf('owner.b@example.test');
    const good = { tenant_id: COMPANY_A, invite_id: INVITE, token: TOKEN };
    const cases = [
      [
        'a wrong token',
        owner.token,
        { ...good, token: 'ffffffffffffffffffffffffffffffff' },
        403,
        '42501',
      ],
      ['the token in capitals', owner.token, { ...good, token: TOKEN.toUpperCase() }, 403, '42501'],
      ['another company', outsider.token, good, 403, '42501'],
      [
        'the invite under another company',
        outsider.token,
        { ...good, tenant_id: COMPANY_B },
        404,
        'P0002',
      ],
      ['a worker of the company', worker.token, good, 403, '42501'],
      ['office sending an office invite', office.token, good, 403, '42501'],
      ['nobody signed in', null, good, 401, '42501'],
      ['a body without ids', owner.token, { ...good, invite_id: 'x' }, 400, '22023'],
      ['a body that is not JSON', owner.token, '{"tenant_id":', 400, '22023'],
    ];
    const mails = mailIn(MAILBOX).length;
    const sent = (await sendCount(owner.sb)).send_count;
    for (const [why, token, body, status, code] of cases) {
      const res = await sendInvite(base, token, body);
      assert.equal(res.status, status, why);
      const answer = await res.json();
      assert.equal(answer.code, code, why);
      assert.match(answer.error, /^[A-Z].*\.$/, `${why}: one plain sentence`);
      assert.equal(answer.sent, undefined, why);
    }
    assert.equal(mailIn(MAILBOX).length, mails, 'no message went out');
    assert.equal((await sendCount(owner.sb)).send_count, sent, 'no sending was recorded');
  });

  it('answers a session that has ended as an expired sign-in', async () => {
    const { sb, token } = await tokenOf('owner@example.test');
    await sb.auth.signOut({ scope: 'local' });
    const res = await sendInvite(base, token, {
      tenant_id: COMPANY_A,
      invite_id: INVITE,
      token: TOKEN,
    });
    assert.equal(res.status, 401);
    assert.equal((await res.json()).code, 'session_expired');
  });

  describe('in test mode', () => {
    let server;
    before(async () => {
      server = await startServer('test-mode', { GX_FUNCTIONS_TEST_MODE: '1' });
    });
    after(() => server?.stop());

    it('checks everything, answers sent false, and neither mails nor records', async () => {
      const sent = (await sendCount(owner.sb)).send_count;
      const good = { tenant_id: COMPANY_A, invite_id: INVITE, token: TOKEN };
      const res = await sendInvite(server.url, owner.token, good);
      assert.equal(res.status, 200);
      assert.deepEqual(await res.json(), {
        sent: false,
        link: `http://127.0.0.1:54323/#invite=${TOKEN}`,
      });
      const wrong = await sendInvite(server.url, owner.token, { ...good, token: 'f'.repeat(32) });
      assert.equal(wrong.status, 403);
      assert.deepEqual(mailIn(`${server.dir}/mailbox`), []);
      assert.equal((await sendCount(owner.sb)).send_count, sent);
    });
  });
});
