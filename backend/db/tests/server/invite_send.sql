-- Sending an invite: who may, which link, which invites are closed, what a
-- sending records, and that only the backend server may call it.
begin;
\ir ../lib/personas.psql

select plan(18);

-- Invites of company A in every state, and one of company B; each token is
-- 32 hex digits.
create function gx_test.invite(p_id uuid, p_tenant uuid, p_token text, p_role text, p_state text) returns void
language sql
as $$
  insert into public.invites (id, tenant_id, email, display_name, role, token_hash, expires_at, redeemed_at, revoked_at)
  values (p_id, p_tenant, 'probe.' || right(p_token, 2) || '@example.test', ' Probe Person ', p_role,
    app.invite_token_hash(p_token),
    case when p_state = 'expired' then now() - interval '1 second' else now() + interval '1 day' end,
    case when p_state = 'used' then now() end,
    case when p_state = 'cancelled' then now() end)
$$;
select gx_test.invite('a8000000-0000-4000-8000-0000000000e1', 'a1000000-0000-4000-8000-000000000000',
  'e0000000000000000000000000000011', 'worker', 'open');
select gx_test.invite('a8000000-0000-4000-8000-0000000000e2', 'a1000000-0000-4000-8000-000000000000',
  'e0000000000000000000000000000012', 'worker', 'used');
select gx_test.invite('a8000000-0000-4000-8000-0000000000e3', 'a1000000-0000-4000-8000-000000000000',
  'e0000000000000000000000000000013', 'worker', 'cancelled');
select gx_test.invite('a8000000-0000-4000-8000-0000000000e4', 'a1000000-0000-4000-8000-000000000000',
  'e0000000000000000000000000000014', 'worker', 'expired');
select gx_test.invite('b8000000-0000-4000-8000-0000000000e1', 'b1000000-0000-4000-8000-000000000000',
  'e0000000000000000000000000000021', 'worker', 'open');

create table gx_test.refusals (persona text, tenant uuid, invite uuid, token text, expected text, why text);
insert into gx_test.refusals values
  ('worker', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e1',
    'e0000000000000000000000000000011',
    '42501: Only an owner or office person of the company can send its invites.', 'a worker of the company'),
  ('foreman', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e1',
    'e0000000000000000000000000000011',
    '42501: Only an owner or office person of the company can send its invites.', 'a foreman of the company'),
  ('owner.b', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e1',
    'e0000000000000000000000000000011',
    '42501: Only an owner or office person of the company can send its invites.', 'another company''s owner'),
  ('signed out', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e1',
    'e0000000000000000000000000000011',
    '42501: Only an owner or office person of the company can send its invites.', 'nobody'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'b8000000-0000-4000-8000-0000000000e1',
    'e0000000000000000000000000000021',
    'P0002: This invite does not exist in the company.', 'another company''s invite under the own company'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000ff',
    'e0000000000000000000000000000011',
    'P0002: This invite does not exist in the company.', 'an invite id that does not exist'),
  ('office', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-000000000001',
    '5eed00000000000000000000000000a1',
    '42501: You cannot send an invite for that role.', 'office sending an office invite'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e1',
    'e0000000000000000000000000000012',
    '42501: The link does not belong to this invite.', 'the token of another invite'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e1',
    'E0000000000000000000000000000011',
    '42501: The link does not belong to this invite.', 'the token in capitals'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e1', null,
    '42501: The link does not belong to this invite.', 'no token'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e2',
    'e0000000000000000000000000000012', '22023: This invite was already used.', 'a used invite'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e3',
    'e0000000000000000000000000000013', '22023: This invite was cancelled.', 'a cancelled invite'),
  ('owner', 'a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e4',
    'e0000000000000000000000000000014', '22023: This invite has expired.', 'an expired invite');

select is(gx_test.failure(format('select app.invite_send(%L, %L, %L, %L)',
    (select user_id from gx_test.personas where persona = r.persona), r.tenant, r.invite, r.token)),
  r.expected, 'refuses ' || r.why)
from gx_test.refusals r;

select is((select coalesce(sum(send_count), 0) from public.invites
    where id::text like 'a8000000-0000-4000-8000-0000000000e_' and sent_at is not null), 0::bigint,
  'refusals record no sending');

-- Office sends a worker invite; the owner sends it again.
select is(app.invite_send('a0000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000',
    'a8000000-0000-4000-8000-0000000000e1', 'e0000000000000000000000000000011') - 'expires_on',
  '{"email": "probe.11@example.test", "display_name": "Probe Person", "role": "worker",
    "company": "Alder Ridge Builders"}'::jsonb,
  'answers the address, the trimmed name, the role and the company');
select matches(app.invite_send('a0000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000',
  'a8000000-0000-4000-8000-0000000000e1', 'e0000000000000000000000000000011') ->> 'expires_on',
  '^[A-Z][a-z]+ [0-9]{1,2}, 20[0-9]{2}$', 'answers the last day of the link as a date to read');
select is((select row(send_count, sent_at = now())::text from public.invites
    where id = 'a8000000-0000-4000-8000-0000000000e1'), '(2,t)',
  'each sending counts and records when');

select is(
  array(select r from unnest(array['anon', 'authenticated', 'service_role']) r
        where has_function_privilege(r, 'app.invite_send(uuid, uuid, uuid, text)', 'execute')),
  array['service_role'], 'only the backend server''s role may call it');

select * from finish();
rollback;
