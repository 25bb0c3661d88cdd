-- Making and cancelling invites: who may invite and cancel which role, the
-- checks on what is typed, the company's limits, and the link token that is
-- kept only as a hash yet opens the invite.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

-- A worker invite, a used one, and one of company B.
insert into public.invites (id, tenant_id, email, display_name, role, token_hash, redeemed_at) values
  ('a8000000-0000-4000-8000-0000000000e1', 'a1000000-0000-4000-8000-000000000000', 'crew.one@example.test',
    'Crew One', 'worker', repeat('1', 64), null),
  ('a8000000-0000-4000-8000-0000000000e2', 'a1000000-0000-4000-8000-000000000000', 'crew.two@example.test',
    'Crew Two', 'worker', repeat('2', 64), now()),
  ('b8000000-0000-4000-8000-0000000000e1', 'b1000000-0000-4000-8000-000000000000', 'crew.b@example.test',
    'Crew B', 'worker', repeat('3', 64), null);

-- The invite made for an address: role, e-mail, name, projects, and whether
-- the address can now ask for a sign-in code.
create function gx_test.invite_state(p_email text) returns text
language sql stable
as $$
  select format('%s %s "%s" [%s] account:%s', i.role, i.email, i.display_name,
    (select string_agg(left(p.project_id::text, 2) || right(p.project_id::text, 1), ',' order by p.project_id)
     from public.invite_projects p where p.invite_id = i.id),
    exists (select 1 from auth.users u where u.email = i.email))
  from public.invites i where i.email = p_email and i.revoked_at is null
  order by i.created_at desc limit 1
$$;

create function gx_test.revoked(p_invite uuid) returns text
language sql stable
as $$
  select case when revoked_at is null then 'open' else 'cancelled' end from public.invites where id = p_invite
$$;

create temp table create_cases (persona text, email text, name text, role text, projects text, expected text, why text);
insert into create_cases values
  ('owner', ' New.Person@Example.TEST ', ' Nia New ', 'owner', '{}',
    'ok owner new.person@example.test "Nia New" [] account:t', 'an owner invites an owner; the address is made plain'),
  ('owner', 'pat@example.test', 'Pat', 'office',
    '{a3000000-0000-4000-8000-000000000001,a3000000-0000-4000-8000-000000000002,a3000000-0000-4000-8000-000000000001}',
    'ok office pat@example.test "Pat" [a31,a32] account:t', 'an owner invites the office onto two projects'),
  ('office', 'fern2@example.test', 'Fern Two', 'foreman', '{a3000000-0000-4000-8000-000000000001}',
    'ok foreman fern2@example.test "Fern Two" [a31] account:t', 'the office invites a foreman'),
  ('office', 'worker@example.test', 'Wes Again', 'worker', null,
    '22023: worker@example.test is already a member of this company.', 'an active member of the company'),
  ('owner.b', 'worker@example.test', 'Wes', 'worker', '{}',
    'ok worker worker@example.test "Wes" [] account:t', 'a member of another company, into company B'),
  ('office', 'o2@example.test', 'Olga', 'office', '{}',
    '42501: the office can invite only foremen and crew.', 'the office inviting the office'),
  ('office', 'o3@example.test', 'Otto', 'owner', '{}',
    '42501: the office can invite only foremen and crew.', 'the office inviting an owner'),
  ('foreman', 'c1@example.test', 'Cy', 'worker', '{}',
    '42501: only owners and office staff invite people.', 'a foreman'),
  ('worker', 'c1@example.test', 'Cy', 'worker', '{}',
    '42501: only owners and office staff invite people.', 'a worker'),
  ('owner.b', 'c1@example.test', 'Cy', 'worker', '{}',
    '42501: only owners and office staff invite people.', 'the owner of another company'),
  ('signed out', 'c1@example.test', 'Cy', 'worker', '{}',
    '42501: permission denied for function create_invite', 'nobody signed in'),
  ('owner', 'c1@example.test', 'Cy', 'boss', '{}',
    '22023: choose a role: owner, office, foreman or worker.', 'a role outside the four'),
  ('owner', 'not an address', 'Cy', 'worker', '{}',
    '22023: type one email address, such as office@example.test.', 'an e-mail without an @'),
  ('owner', 'cy@localhost', 'Cy', 'worker', '{}',
    '22023: type one email address, such as office@example.test.', 'a domain without a dot'),
  ('owner', 'c1@example.test', '   ', 'worker', '{}',
    '22023: type the person''s name (120 characters at most).', 'a blank name'),
  ('owner', 'c1@example.test', repeat('n', 121), 'worker', '{}',
    '22023: type the person''s name (120 characters at most).', 'a name of 121 characters'),
  ('owner', 'c1@example.test', 'Cy', 'worker', '{b3000000-0000-4000-8000-000000000001}',
    'P0002: a chosen project is not in this company.', 'a project of another company'),
  ('owner', 'c1@example.test', 'Cy', 'worker', '{a3000000-0000-4000-8000-000000000003}',
    '22023: a chosen project is closed, so nobody new can be put on it.', 'a closed project');
grant select on create_cases to anon, authenticated;

create temp table revoke_cases (persona text, invite text, expected text, why text);
insert into revoke_cases values
  ('owner', 'a8000000-0000-4000-8000-000000000001', 'ok cancelled', 'an owner cancels an office invite'),
  ('office', 'a8000000-0000-4000-8000-0000000000e1', 'ok cancelled', 'the office cancels a worker invite'),
  ('office', 'a8000000-0000-4000-8000-000000000001',
    '42501: the office can cancel only invites for foremen and crew.', 'the office cancelling an office invite'),
  ('owner', 'a8000000-0000-4000-8000-0000000000e2',
    '22023: this invite was already used; the person is on the crew page.', 'a used invite'),
  ('owner', 'b8000000-0000-4000-8000-0000000000e1', 'P0002: this invite is not in this company.',
    'an invite of another company'),
  ('foreman', 'a8000000-0000-4000-8000-0000000000e1', '42501: only owners and office staff cancel invites.',
    'a foreman'),
  ('signed out', 'a8000000-0000-4000-8000-0000000000e1', '42501: permission denied for function revoke_invite',
    'nobody signed in');
grant select on revoke_cases to anon, authenticated;

select plan((select count(*)::integer from create_cases) + (select count(*)::integer from revoke_cases) + 10);

select is(
  gx_test.outcome(persona,
    format('select public.create_invite(%L, %L, %L, %L, %L)',
      case when persona = 'owner.b' and email = 'worker@example.test' then 'b1000000-0000-4000-8000-000000000000'
        else 'a1000000-0000-4000-8000-000000000000' end,
      email, name, role, projects),
    format('select gx_test.invite_state(%L)', lower(btrim(email)))),
  expected, why)
from create_cases;

select is(
  gx_test.outcome(persona, format('select public.revoke_invite(%L, %L)', 'a1000000-0000-4000-8000-000000000000', invite),
    format('select gx_test.revoked(%L)', invite)),
  expected, why)
from revoke_cases;

-- Cancelling twice leaves it cancelled, with the first moment kept.
select gx_test.act_as('office');
select public.revoke_invite('a1000000-0000-4000-8000-000000000000', 'a8000000-0000-4000-8000-0000000000e1');
select gx_test.act_as(null);
update public.invites set revoked_at = '2026-01-01' where id = 'a8000000-0000-4000-8000-0000000000e1';
select gx_test.act_as('office');
select lives_ok($$select public.revoke_invite('a1000000-0000-4000-8000-000000000000',
  'a8000000-0000-4000-8000-0000000000e1')$$, 'cancelling a cancelled invite is no error');
select gx_test.act_as(null);
select is((select revoked_at from public.invites where id = 'a8000000-0000-4000-8000-0000000000e1'),
  '2026-01-01'::timestamptz, 'and keeps when it was cancelled');

-- The round trip: the token comes back once, only its hash is kept, the new
-- address can ask for a code, and the link joins the company.
select gx_test.act_as('owner');
create temp table made as
select public.create_invite('a1000000-0000-4000-8000-000000000000', 'first.timer@example.test', 'Finn First',
  'foreman', '{a3000000-0000-4000-8000-000000000001}') as answer;
select gx_test.act_as(null);
select matches((select answer ->> 'token' from made), '^[0-9a-f]{32}$', 'the token is 32 lower-case hex digits');
select is((select token_hash from public.invites where id = (select (answer ->> 'invite_id')::uuid from made)),
  encode(extensions.digest((select answer ->> 'token' from made), 'sha256'), 'hex'),
  'the invite keeps the token''s hash, in the form the link is checked with');
select is((select count(*)::integer from public.invites where token_hash = (select answer ->> 'token' from made)),
  0, 'and never the token itself');
select ok(auth.gx_code_request('first.timer@example.test', '123456', 600, 0) ? 'email',
  'the invited address can ask for a sign-in code');
insert into gx_test.personas
select 'first timer', 'first.timer@example.test', id from auth.users where email = 'first.timer@example.test';
select gx_test.act_as('first timer');
select is(public.redeem_invite((select answer ->> 'token' from made)),
  '{"company": "Alder Ridge Builders", "role": "foreman"}'::jsonb, 'the link joins the company');
select gx_test.act_as(null);
select is((select string_agg(a.project_id::text, ',') from public.project_assignments a
    join public.memberships m on m.id = a.member_id join auth.users u on u.id = m.user_id
    where u.email = 'first.timer@example.test'),
  'a3000000-0000-4000-8000-000000000001', 'on the invited project');

-- The limits: open invites at once, and invites made in a day.
insert into public.invites (tenant_id, email, display_name, role, token_hash)
select 'b1000000-0000-4000-8000-000000000000', format('open%s@example.test', n), 'Open', 'worker',
  encode(extensions.digest(n::text, 'sha256'), 'hex')
from generate_series(1, 49) n;
select is(gx_test.outcome('owner.b', $$select public.create_invite('b1000000-0000-4000-8000-000000000000',
    'one.more@example.test', 'One More', 'worker', '{}')$$, 'select 1'),
  '54000: invite_limit: this company already has 50 open invites. Cancel the ones nobody will use first.',
  'the 51st open invite is refused as a limit');
update public.invites set revoked_at = now() where tenant_id = 'b1000000-0000-4000-8000-000000000000';
insert into public.invites (tenant_id, email, display_name, role, token_hash, revoked_at)
select 'b1000000-0000-4000-8000-000000000000', format('day%s@example.test', n), 'Day', 'worker',
  encode(extensions.digest('day' || n, 'sha256'), 'hex'), now()
from generate_series(1, 50) n;
select is(gx_test.outcome('owner.b', $$select public.create_invite('b1000000-0000-4000-8000-000000000000',
    'one.more@example.test', 'One More', 'worker', '{}')$$, 'select 1'),
  '54000: invite_limit: this company made 100 invites in the last day. Try again tomorrow.',
  'the 101st invite of a day is refused as a limit');

select * from finish();
rollback;
