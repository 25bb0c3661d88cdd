-- Who may put whom on a project and change whose role and access: the rank
-- rules of admin_assign and admin_set_membership, case by case, with the
-- refusal each breaks or the state each leaves.
begin;
\ir lib/personas.psql

-- A worker of company A whose access was removed, and a foreman's old
-- assignment to the closed Cedar Street Garage.
insert into auth.users (id, email) values ('e0000000-0000-4000-8000-000000000001', 'gone@example.test');
insert into public.memberships (id, tenant_id, user_id, role, status, inactive_since) values
  ('a2000000-0000-4000-8000-0000000000e1', 'a1000000-0000-4000-8000-000000000000',
    'e0000000-0000-4000-8000-000000000001', 'worker', 'removed', '2026-01-01');
insert into public.project_assignments (tenant_id, member_id, project_id) values
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000003', 'a3000000-0000-4000-8000-000000000003');

\ir lib/outcome.psql

-- The target's role, status, whether it has an inactive date, and its projects.
create function gx_test.member_state(p_member uuid) returns text
language sql stable
as $$
  select format('%s %s %s [%s]', m.role, m.status, case when m.inactive_since is null then 'since-' else 'since+' end,
    (select string_agg(left(a.project_id::text, 2) || right(a.project_id::text, 1), ',' order by a.project_id)
     from public.project_assignments a where a.member_id = m.id))
  from public.memberships m where m.id = p_member
$$;

-- Every case acts in company A, except where the member is of company B and
-- the persona is one of its owners.
create temp table membership_cases (persona text, member text, role text, status text, expected text, why text);
insert into membership_cases values
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'foreman', null, 'ok foreman active since- [a31,a32]',
    'an owner makes a worker foreman'),
  ('owner', 'a2000000-0000-4000-8000-000000000002', 'owner', null, 'ok owner active since- []',
    'an owner makes the office an owner'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', null, 'removed', 'ok worker removed since+ []',
    'removing someone takes them off their projects'),
  ('owner', 'a2000000-0000-4000-8000-0000000000e1', null, 'active', 'ok worker active since- []',
    'giving access back clears the inactive date'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'worker', 'active', 'ok worker active since- [a31,a32]',
    'setting the same role and access again changes nothing'),
  ('office', 'a2000000-0000-4000-8000-000000000004', 'foreman', null, 'ok foreman active since- [a31,a32]',
    'the office makes a worker foreman'),
  ('office', 'a2000000-0000-4000-8000-000000000005', 'worker', null, 'ok worker active since- []',
    'the office changes another office member to worker'),
  ('office', 'a2000000-0000-4000-8000-0000000000e1', 'foreman', null, 'ok foreman removed since+ []',
    'the office changes the role of a removed worker, who stays removed'),
  ('multi', 'b2000000-0000-4000-8000-000000000001', null, 'removed', 'ok owner removed since+ []',
    'an owner removes another owner while one stays'),
  ('owner', 'a2000000-0000-4000-8000-000000000001', 'office', null,
    '42501: nobody can change their own role or access.', 'an owner changing their own role'),
  ('office', 'a2000000-0000-4000-8000-000000000002', null, 'removed',
    '42501: nobody can change their own role or access.', 'the office removing themself'),
  ('office', 'a2000000-0000-4000-8000-000000000001', null, 'removed',
    '42501: only an owner can change an owner''s role or access.', 'the office removing an owner'),
  ('office', 'a2000000-0000-4000-8000-000000000001', 'owner', null,
    '42501: only an owner can change an owner''s role or access.', 'the office touching an owner, even to no change'),
  ('office', 'a2000000-0000-4000-8000-000000000004', 'office', null,
    '42501: the office can give only the Foreman and Crew (worker) roles.', 'the office giving the office role'),
  ('office', 'a2000000-0000-4000-8000-000000000003', 'owner', null,
    '42501: the office can give only the Foreman and Crew (worker) roles.', 'the office giving the owner role'),
  ('foreman', 'a2000000-0000-4000-8000-000000000004', 'worker', null,
    '42501: only owners and office staff change people''s roles and access.', 'a foreman changing a role'),
  ('worker', 'a2000000-0000-4000-8000-000000000003', null, 'removed',
    '42501: only owners and office staff change people''s roles and access.', 'a worker removing someone'),
  ('owner.b', 'a2000000-0000-4000-8000-000000000004', 'foreman', null,
    '42501: only owners and office staff change people''s roles and access.', 'another company''s owner'),
  ('signed out', 'a2000000-0000-4000-8000-000000000004', 'foreman', null,
    '42501: permission denied for function admin_set_membership', 'nobody signed in'),
  ('owner', 'b2000000-0000-4000-8000-000000000001', null, 'removed',
    'P0002: this person is not in this company.', 'a member of another company'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'boss', null,
    '22023: choose a role: owner, office, foreman or worker.', 'a role outside the four'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', null, 'suspended',
    '22023: access can only be removed or given back.', 'a status other than removed or active');
grant select on membership_cases to anon, authenticated;

create temp table assign_cases (persona text, member text, project text, assigned text, expected text, why text);
insert into assign_cases values
  ('owner', 'a2000000-0000-4000-8000-000000000002', 'a3000000-0000-4000-8000-000000000001', 'true',
    'ok office active since- [a31]', 'an owner puts the office on a project'),
  ('office', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001', 'false',
    'ok worker active since- [a32]', 'the office takes a worker off a project'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001', 'true',
    'ok worker active since- [a31,a32]', 'putting someone on a project they are on changes nothing'),
  ('owner', 'a2000000-0000-4000-8000-000000000002', 'a3000000-0000-4000-8000-000000000002', 'false',
    'ok office active since- []', 'taking someone off a project they are not on changes nothing'),
  ('owner', 'a2000000-0000-4000-8000-000000000003', 'a3000000-0000-4000-8000-000000000003', 'false',
    'ok foreman active since- [a31]', 'taking someone off a closed project'),
  ('owner', 'a2000000-0000-4000-8000-000000000003', 'a3000000-0000-4000-8000-000000000003', 'true',
    'ok foreman active since- [a31,a33]', 'someone already on a closed project stays'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000003', 'true',
    '22023: this project is closed, so nobody new can be put on it.', 'a closed project taking someone new'),
  ('owner', 'a2000000-0000-4000-8000-0000000000e1', 'a3000000-0000-4000-8000-000000000001', 'true',
    '22023: this person has no access to the company; give access back first.', 'a removed person'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001', null,
    '22023: say whether the person goes on the project or comes off it.', 'no choice of on or off'),
  ('foreman', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000002', 'false',
    '42501: only owners and office staff put people on projects.', 'a foreman'),
  ('owner.b', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001', 'false',
    '42501: only owners and office staff put people on projects.', 'another company''s owner'),
  ('signed out', 'a2000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000001', 'false',
    '42501: permission denied for function admin_assign', 'nobody signed in'),
  ('owner', 'b2000000-0000-4000-8000-000000000001', 'a3000000-0000-4000-8000-000000000001', 'true',
    'P0002: this person is not in this company.', 'a member of another company'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'b3000000-0000-4000-8000-000000000001', 'true',
    'P0002: this project is not in this company.', 'a project of another company');
grant select on assign_cases to anon, authenticated;

select plan((select count(*)::integer from membership_cases) + (select count(*)::integer from assign_cases) + 1);

select is(
  gx_test.outcome(persona,
    format('select public.admin_set_membership(%L, %L, %L, %L)',
      case when persona in ('multi', 'owner.b') and member like 'b%' then 'b1000000-0000-4000-8000-000000000000'
        else 'a1000000-0000-4000-8000-000000000000' end,
      member, role, status),
    format('select gx_test.member_state(%L)', member)),
  expected, why)
from membership_cases;

select is(
  gx_test.outcome(persona,
    format('select public.admin_assign(%L, %L, %L, %L)', 'a1000000-0000-4000-8000-000000000000', member, project,
      assigned),
    format('select gx_test.member_state(%L)', member)),
  expected, why)
from assign_cases;

-- Undo of a removal: give access back, then put the person back on each
-- project they were on.
select gx_test.act_as('office');
select public.admin_set_membership('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  null, 'removed');
select public.admin_set_membership('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  null, 'active');
select public.admin_assign('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  'a3000000-0000-4000-8000-000000000001', true);
select public.admin_assign('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  'a3000000-0000-4000-8000-000000000002', true);
select gx_test.act_as(null);
select is(gx_test.member_state('a2000000-0000-4000-8000-000000000004'), 'worker active since- [a31,a32]',
  'undoing a removal brings the person back as they were');

select * from finish();
rollback;
