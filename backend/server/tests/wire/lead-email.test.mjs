// Lead e-mail end to end on the running server: queued by the office, sent
// by the server's sender into the mailbox (no relay here), then unsubscribed
// by its link without signing in, by the page and by a mail program's
// one-click POST; a queue to that address is refused from then on.
import assert from 'node:assert/strict';
import { before, describe, it } from 'node:test';
import { BASE, MAILBOX, client, mailIn, sql } from './helpers.mjs';

const SEEDED = !!process.env.GX_WIRE_COMPANY?.startsWith('a1000000');
const COMPANY = 'a1000000-0000-4000-8000-000000000000';

async function office() {
  const sb = client();
  const { error } = await sb.auth.signInWithPassword({
    email: process.env.GX_WIRE_MEMBER_EMAIL,
    password: process.env.GX_WIRE_MEMBER_PASSWORD,
  });
  if (error) throw error;
  return sb;
}

// Queues an e-mail to `to` and waits for the sender to write it out.
async function sentTo(sb, lead, to) {
  const consent = await sb.rpc('crm_record_consent', {
    p_tenant_id: COMPANY,
    p_channel: 'email',
    p_value: to,
    p_basis: 'express',
    p_evidence: 'Asked for our prices on the phone',
    p_expires_on: null,
  });
  assert.equal(consent.error, null);
  const queued = await queue(sb, lead, to);
  assert.equal(queued.error, null);
  for (let i = 0; i < 150; i++) {
    const mail = mailIn(MAILBOX).findLast((m) => /^To: .*\r$/m.exec(m)?.[0].includes(`<${to}>`));
    if (mail) return { id: queued.data.id, mail };
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no e-mail to ${to} reached ${MAILBOX}`);
}

function queue(sb, lead, to) {
  return sb.rpc('crm_queue_email', {
    p_tenant_id: COMPANY,
    p_lead_id: lead,
    p_template_id: null,
    p_to: to,
    p_subject: 'Framing crew for {address}',
    p_body: 'Hello {contact},\n\nCould we price the framing for you?',
  });
}

function oneClickLink(mail) {
  const link = mail.match(/^List-Unsubscribe: <([^>]+)>\r$/m)?.[1];
  assert.ok(link, 'the message has a one-click unsubscribe header');
  return link;
}

describe('lead e-mail and unsubscribe', { skip: !SEEDED && 'needs the seeded companies' }, () => {
  let sb;
  let lead;
  before(async () => {
    sb = await office();
    lead = sql(
      `select id from public.leads where tenant_id = '${COMPANY}' order by created_at limit 1`,
    ).trim();
  });

  it('sends with the one-click headers, in test mode without a relay', async () => {
    const { id, mail } = await sentTo(sb, lead, 'wire.headers@example.test');
    assert.match(mail, /^List-Unsubscribe-Post: List-Unsubscribe=One-Click\r$/m);
    assert.match(oneClickLink(mail), new RegExp(`^${BASE}/functions/v1/unsubscribe\\?t=${id}\\.`));
    const provider = sql(`select provider_id from public.lead_emails where id = '${id}'`).trim();
    assert.match(provider, /^dry-run:/);
  });

  it('unsubscribes by the link without signing in, once, and refuses the next queue', async () => {
    const { mail } = await sentTo(sb, lead, 'wire.link@example.test');
    const token = new URL(oneClickLink(mail)).searchParams.get('t');
    const look = () => fetch(`${BASE}/functions/v1/unsubscribe?t=${encodeURIComponent(token)}`);

    const first = await look();
    assert.equal(first.status, 200);
    assert.deepEqual(await first.json(), {
      ok: true,
      already: false,
      company: 'Alder Ridge Builders',
      email: 'wire.link@example.test',
    });
    const forged = await fetch(`${BASE}/functions/v1/unsubscribe?t=${token.slice(0, -2)}xx`);
    assert.equal(forged.status, 404);

    const done = await fetch(`${BASE}/functions/v1/unsubscribe`, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify({ t: token }),
    });
    assert.equal(done.status, 200);
    assert.equal((await done.json()).ok, true);
    assert.equal((await (await look()).json()).already, true);

    const refused = await queue(sb, lead, 'Wire.Link@example.test');
    assert.equal(refused.error?.code, '23514');
    assert.match(refused.error.message, /^casl_suppressed: /);
  });

  it("takes a mail program's one-click POST", async () => {
    const { mail } = await sentTo(sb, lead, 'wire.oneclick@example.test');
    const answer = await fetch(oneClickLink(mail), {
      method: 'POST',
      headers: { 'Content-Type': 'application/x-www-form-urlencoded' },
      body: 'List-Unsubscribe=One-Click',
    });
    assert.equal(answer.status, 200);
    const reason = sql(`select reason from public.contact_suppressions
      where tenant_id = '${COMPANY}' and value_normalized = 'wire.oneclick@example.test'`).trim();
    assert.equal(reason, 'unsubscribed');
  });
});
