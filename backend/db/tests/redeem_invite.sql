-- Joining a company with an invite link: every refusal, then success.
begin;
\ir lib/personas.psql

select plan(20);

-- Invites in every state, each with its own token (32 hex digits).
create function gx_test.invite(p_token text, p_email text, p_role text, p_redeemed boolean, p_revoked boolean,
  p_expires timestamptz) returns void
language sql
as $$
  insert into public.invites (tenant_id, email, display_name, role, token_hash, expires_at, redeemed_at, revoked_at)
  values ('a1000000-0000-4000-8000-000000000000', p_email, 'Probe Person', p_role, app.invite_token_hash(p_token),
    p_expires, case when p_redeemed then now() end, case when p_revoked then now() end)
$$;
select gx_test.invite('00000000000000000000000000000001', 'invitee@example.test', 'worker', true, false, now() + interval '1 day');
select gx_test.invite('00000000000000000000000000000002', 'invitee@example.test', 'worker', false, true, now() + interval '1 day');
select gx_test.invite('00000000000000000000000000000003', 'invitee@example.test', 'worker', false, false, now() - interval '1 second');
select gx_test.invite('00000000000000000000000000000004', 'invitee@example.test', 'worker', true, true, now() + interval '1 day');
select gx_test.invite('00000000000000000000000000000005', 'owner@example.test', 'worker', false, false, now() + interval '1 day');
select gx_test.invite('00000000000000000000000000000006', 'worker@example.test', 'foreman', false, false, now() + interval '1 day');

create table gx_test.refusals (persona text, token text, expected text, why text);
insert into gx_test.refusals values
  ('signed out', '5eed00000000000000000000000000a1', '42501: permission denied for function redeem_invite',
    'nobody signed in'),
  ('invitee', '5EED00000000000000000000000000A1', 'P0002: This invite link is not valid. Ask for a new invite.',
    'a token in capitals'),
  ('invitee', '5eed00000000000000000000000000a', 'P0002: This invite link is not valid. Ask for a new invite.',
    'a token one digit short'),
  ('invitee', 'ffffffffffffffffffffffffffffffff', 'P0002: This invite link is not valid. Ask for a new invite.',
    'a token that matches no invite'),
  ('owner.b', '5eed00000000000000000000000000a1',
    '42501: This invite is for another email address. Sign in with the email it was sent to.',
    'an invite for another e-mail'),
  ('invitee', '00000000000000000000000000000001', '22023: This invite was already used.', 'a used invite'),
  ('invitee', '00000000000000000000000000000002', '22023: This invite was cancelled. Ask for a new invite.',
    'a cancelled invite'),
  ('invitee', '00000000000000000000000000000003', '22023: This invite has expired. Ask for a new invite.',
    'an invite past its expiry'),
  ('invitee', '00000000000000000000000000000004', '22023: This invite was already used.',
    'an invite used and later cancelled counts as used'),
  ('owner', '00000000000000000000000000000005', '22023: You are already a member of Alder Ridge Builders.',
    'an active member of the company');
grant select on gx_test.refusals to anon, authenticated;

create function gx_test.refuse_all() returns setof text
language plpgsql
as $$
declare
  r record;
  v_failure text;
begin
  for r in select * from gx_test.refusals loop
    perform gx_test.act_as(r.persona);
    v_failure := gx_test.failure(format('select public.redeem_invite(%L)', r.token));
    perform gx_test.act_as(null);
    return next is(v_failure, r.expected, 'refuses ' || r.why);
  end loop;
end
$$;
-- What the seed holds, to compare against after the refusals and the join.
create temp table seeded as
select (select count(*) from public.memberships) as memberships,
  (select count(*) from public.projects where tenant_id = 'a1000000-0000-4000-8000-000000000000') as projects_a;
grant select on seeded to authenticated;

select * from gx_test.refuse_all();

select is((select count(*) from public.invites where redeemed_by is not null), 0::bigint, 'refusals mark no invite used');
select is((select count(*) from public.memberships), (select memberships from seeded), 'refusals make no membership');

-- A suspended member cannot come back through an invite.
update public.memberships set status = 'suspended', inactive_since = now()
where id = 'a2000000-0000-4000-8000-000000000004';
select gx_test.act_as('worker');
select is(gx_test.failure($$select public.redeem_invite('00000000000000000000000000000006')$$),
  '22023: Your access to Alder Ridge Builders is suspended; ask the owner to give it back.',
  'refuses a suspended member');
select gx_test.act_as(null);

-- Success: the seeded invite (office, on Harbourview Duplex).
select gx_test.act_as('invitee');
select is(public.redeem_invite('5eed00000000000000000000000000a1'),
  '{"company": "Alder Ridge Builders", "role": "office"}'::jsonb, 'answers the company and the role');
select is((select count(*) from public.projects), (select projects_a from seeded),
  'the new office member reads the company''s projects');
select gx_test.act_as(null);

select is(
  (select row(m.role, m.status, p.display_name, p.user_id = m.user_id)::text
   from public.memberships m join public.profiles p on p.member_id = m.id
   where m.user_id = 'd0000000-0000-4000-8000-000000000001'),
  '(office,active,"Ivy Invitee",t)', 'makes an active membership with a profile under the invited name');
select is(
  (select array_agg(a.project_id) from public.project_assignments a
   join public.memberships m on m.id = a.member_id where m.user_id = 'd0000000-0000-4000-8000-000000000001'),
  array['a3000000-0000-4000-8000-000000000001'::uuid], 'puts the person on the invite''s projects');
select ok((select redeemed_at is not null and redeemed_by = 'd0000000-0000-4000-8000-000000000001'
  from public.invites where id = 'a8000000-0000-4000-8000-000000000001'), 'marks the invite used, by whom');

-- A removed member comes back with the new invite's role and their old
-- profile; a closed project on the invite is skipped.
update public.memberships set status = 'removed', inactive_since = now()
where id = 'a2000000-0000-4000-8000-000000000004';
delete from public.project_assignments where member_id = 'a2000000-0000-4000-8000-000000000004';
insert into public.invite_projects (tenant_id, invite_id, project_id)
select 'a1000000-0000-4000-8000-000000000000', id, p
from public.invites, unnest(array['a3000000-0000-4000-8000-000000000002', 'a3000000-0000-4000-8000-000000000003']::uuid[]) p
where token_hash = app.invite_token_hash('00000000000000000000000000000006');
select gx_test.act_as('worker');
select is(public.redeem_invite('00000000000000000000000000000006') ->> 'role', 'foreman', 'a removed member can rejoin');
select gx_test.act_as(null);
select is(
  (select row(m.role, m.status, m.inactive_since is null, p.display_name,
     (select array_agg(project_id) from public.project_assignments a where a.member_id = m.id))::text
   from public.memberships m join public.profiles p on p.member_id = m.id
   where m.id = 'a2000000-0000-4000-8000-000000000004'),
  '(foreman,active,t,"Wes Worker",{a3000000-0000-4000-8000-000000000002})',
  'rejoining reactivates the membership with the new role, keeps the profile, skips closed projects');

select * from finish();
rollback;
