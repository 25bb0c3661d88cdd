-- A person's details, pay rates, the labour burden and the logo: who may
-- change what, the checks on each value, and pay seen by the owner alone.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

-- Name, phone and trade of a member.
create function gx_test.crew_state(p_member uuid) returns text
language sql stable
as $$
  select format('%s|%s|%s', p.display_name, coalesce(p.phone, '-'), coalesce(w.trade, '-'))
  from public.memberships m
  left join public.profiles p on p.member_id = m.id
  left join public.workers w on w.id = m.worker_id
  where m.id = p_member
$$;

create temp table profile_cases (persona text, member text, name text, phone text, change_trade boolean, trade text,
  expected text, why text);
insert into profile_cases values
  ('owner', 'a2000000-0000-4000-8000-000000000002', ' Oscar O. ', ' +16045550199 ', false, 'ignored',
    'ok Oscar O.|+16045550199|-', 'an owner edits the office; trimmed, and the trade left alone'),
  ('owner', 'a2000000-0000-4000-8000-000000000002', 'Oscar', '', true, ' Estimator ',
    'ok Oscar|-|Estimator', 'a first trade makes the person''s trade record'),
  ('office', 'a2000000-0000-4000-8000-000000000002', 'Oscar Office', null, false, null,
    'ok Oscar Office|-|-', 'the office edits itself'),
  ('office', 'a2000000-0000-4000-8000-000000000003', 'Fern F.', '+16045550103', true, 'Site lead',
    'ok Fern F.|+16045550103|Site lead', 'the office edits a foreman and the trade'),
  ('office', 'a2000000-0000-4000-8000-000000000004', 'Wes Worker', null, true, '  ',
    'ok Wes Worker|-|-', 'an emptied trade is cleared'),
  ('office', 'a2000000-0000-4000-8000-000000000001', 'Olive', null, false, null,
    '42501: the office can edit only its own details and those of foremen and crew.', 'the office editing an owner'),
  ('office', 'a2000000-0000-4000-8000-000000000005', 'Max', null, false, null,
    '42501: the office can edit only its own details and those of foremen and crew.',
    'the office editing another office member'),
  ('foreman', 'a2000000-0000-4000-8000-000000000004', 'Wes', null, false, null,
    '42501: only owners and office staff edit people''s details.', 'a foreman'),
  ('owner.b', 'a2000000-0000-4000-8000-000000000004', 'Wes', null, false, null,
    '42501: only owners and office staff edit people''s details.', 'the owner of another company'),
  ('signed out', 'a2000000-0000-4000-8000-000000000004', 'Wes', null, false, null,
    '42501: permission denied for function admin_save_crew_profile', 'nobody signed in'),
  ('owner', 'b2000000-0000-4000-8000-000000000001', 'Bea', null, false, null,
    'P0002: this person is not in this company.', 'a member of another company'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', ' ', null, false, null,
    '22023: type a name of 120 characters at most.', 'a blank name'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'Wes', repeat('1', 41), false, null,
    '22023: the phone can have 40 characters at most.', 'a phone of 41 characters'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', 'Wes', null, true, repeat('t', 61),
    '22023: the trade can have 60 characters at most.', 'a trade of 61 characters');
grant select on profile_cases to anon, authenticated;

-- The rates of the seeded worker, newest first.
create function gx_test.rates(p_member uuid) returns text
language sql stable
as $$
  select string_agg(format('%s=%s%s', effective_from, rate_cents, coalesce(' ' || note, '')), ', '
    order by effective_from desc)
  from public.member_pay_rates where member_id = p_member and effective_from >= '2030-01-01'
$$;

create temp table rate_cases (persona text, member text, day text, cents bigint, note text, expected text, why text);
insert into rate_cases values
  ('owner', 'a2000000-0000-4000-8000-000000000004', '2030-01-01', 3150, ' Yearly raise ',
    'ok 2030-01-01=3150 Yearly raise', 'the owner sets a rate'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', '2030-01-01', 100000, '',
    'ok 2030-01-01=100000', 'the top rate, with an empty note'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', '2030-01-01', 0, null,
    '22023: the hourly rate must be from $0.01 to $1,000.00.', 'a rate of nothing'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', '2030-01-01', 100001, null,
    '22023: the hourly rate must be from $0.01 to $1,000.00.', 'a cent over the top'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', '1999-12-31', 3000, null,
    '22023: choose the date this rate starts.', 'a start before 2000'),
  ('owner', 'a2000000-0000-4000-8000-000000000004', '2030-01-01', 3000, repeat('n', 201),
    '22023: the note can have 200 characters at most.', 'a note of 201 characters'),
  ('owner', 'b2000000-0000-4000-8000-000000000001', '2030-01-01', 3000, null,
    'P0002: this person is not in this company.', 'a member of another company'),
  ('office', 'a2000000-0000-4000-8000-000000000004', '2030-01-01', 3000, null,
    '42501: only the company owner sees and sets pay rates and the labour burden.', 'the office'),
  ('multi', 'a2000000-0000-4000-8000-000000000004', '2030-01-01', 3000, null,
    '42501: only the company owner sees and sets pay rates and the labour burden.',
    'an owner of another company who is office here'),
  ('signed out', 'a2000000-0000-4000-8000-000000000004', '2030-01-01', 3000, null,
    '42501: permission denied for function pay_rate_set', 'nobody signed in');
grant select on rate_cases to anon, authenticated;

create temp table logo_cases (persona text, logo text, expected text, why text);
insert into logo_cases values
  ('owner', 'iVBORw0KGgoAAAANSUhEUg==', 'ok iVBORw0KGgoAAAANSUhEUg==', 'the owner sets a logo'),
  ('owner', null, 'ok (none)', 'the owner removes the logo'),
  ('owner', 'iVBORw0KGgo' || repeat('A', 382293), '22023: the logo is too big (280 KB at most).',
    'a logo over 280 KB once decoded'),
  ('owner', 'iVBORw0KGgo' || repeat('A', 382281), 'ok 382292',
    'a logo just under 280 KB'),
  ('owner', '/9j/4AAQSkZJRgABAQ==', '22023: the logo must be a PNG picture.', 'a JPEG'),
  ('owner', 'iVBORw0KGgoA"><script>', '22023: the logo must be a PNG picture.', 'stray characters'),
  ('owner', 'iVBORw0KGgoAA', '22023: the logo must be a PNG picture.', 'a cut-off text'),
  ('office', 'iVBORw0KGgoAAAANSUhEUg==', '42501: only the company owner can change the logo.', 'the office'),
  ('owner.b', 'iVBORw0KGgoAAAANSUhEUg==', '42501: only the company owner can change the logo.',
    'the owner of another company'),
  ('signed out', null, '42501: permission denied for function admin_set_logo', 'nobody signed in');
grant select on logo_cases to anon, authenticated;

select plan((select count(*)::integer from profile_cases) + (select count(*)::integer from rate_cases)
  + (select count(*)::integer from logo_cases) + 16);

select is(
  gx_test.outcome(persona,
    format('select public.admin_save_crew_profile(%L, %L, %L, %L, %L, %L)', 'a1000000-0000-4000-8000-000000000000',
      member, name, phone, change_trade, trade),
    format('select gx_test.crew_state(%L)', member)),
  expected, why)
from profile_cases;

select is(
  gx_test.outcome(persona,
    format('select public.pay_rate_set(%L, %L, %L, %s, %L)', 'a1000000-0000-4000-8000-000000000000',
      member, day, cents, note),
    format('select gx_test.rates(%L)', member)),
  expected, why)
from rate_cases;

select is(
  gx_test.outcome(persona, format('select public.admin_set_logo(%L, %L)', 'a1000000-0000-4000-8000-000000000000', logo),
    $$select case when char_length(logo_png) > 100 then char_length(logo_png)::text else logo_png end
      from public.tenant_branding where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$),
  expected, why)
from logo_cases;

-- The timeline: the same start date again corrects that rate, and the answer
-- says so with the rate it replaced (the dialog's Undo puts it back);
-- removing goes back to the one before; the answer names the rate.
select gx_test.act_as('owner');
create temp table first_rate as
select public.pay_rate_set('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  '2030-01-01', 3000, null) as answer;
select public.pay_rate_set('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  '2030-07-01', 3300, 'Mid-year');
select is((select answer - 'id' from first_rate), '{"corrected": false}', 'a first rate of a date is new');
select is(public.pay_rate_set('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  '2030-01-01', 3100, 'Corrected'),
  (select answer || '{"corrected": true, "previous_rate_cents": 3000, "previous_note": null}' from first_rate),
  'correcting a date answers the same rate and the one it replaced');
select is(gx_test.rates('a2000000-0000-4000-8000-000000000004'), '2030-07-01=3300 Mid-year, 2030-01-01=3100 Corrected',
  'one rate per start date');
select lives_ok(format('select public.pay_rate_remove(%L, %L)', 'a1000000-0000-4000-8000-000000000000',
  (select answer ->> 'id' from first_rate)), 'the owner removes a rate');
select is(gx_test.rates('a2000000-0000-4000-8000-000000000004'), '2030-07-01=3300 Mid-year', 'and it is gone');
select gx_test.act_as(null);

create temp table b_rate as
select id from public.member_pay_rates where tenant_id = 'b1000000-0000-4000-8000-000000000000' limit 1;
grant select on b_rate, first_rate to authenticated;
select is(gx_test.outcome('owner', format('select public.pay_rate_remove(%L, %L)',
    'a1000000-0000-4000-8000-000000000000', (select id from b_rate)), 'select 1'),
  'P0002: this pay rate is not in this company.', 'a rate of another company cannot be removed');
select is(gx_test.outcome('office', format('select public.pay_rate_remove(%L, %L)',
    'a1000000-0000-4000-8000-000000000000', (select answer ->> 'id' from first_rate)), 'select 1'),
  '42501: only the company owner sees and sets pay rates and the labour burden.', 'the office cannot remove a rate');

-- The labour burden.
select is(gx_test.outcome('owner', $$select public.labour_burden_set('a1000000-0000-4000-8000-000000000000',
    '2031-01-01', 1850)$$, $$select burden_bp::text from public.labour_burden_rates
    where tenant_id = 'a1000000-0000-4000-8000-000000000000' and effective_from = '2031-01-01'$$),
  'ok 1850', 'the owner sets the burden');
select is(gx_test.outcome('owner', $$select public.labour_burden_set('a1000000-0000-4000-8000-000000000000',
    date_trunc('year', current_date)::date, 0)$$, $$select string_agg(burden_bp::text, ',') from public.labour_burden_rates
    where tenant_id = 'a1000000-0000-4000-8000-000000000000' and effective_from = date_trunc('year', current_date)::date$$),
  'ok 0', 'the same start date again corrects it, to no burden');
select is(gx_test.outcome('owner', $$select public.labour_burden_set('a1000000-0000-4000-8000-000000000000',
    '2031-01-01', 10001)$$, 'select 1'),
  '22023: the labour burden must be from 0 % to 100 %.', 'a burden over 100 %');
select is(gx_test.outcome('office', $$select public.labour_burden_set('a1000000-0000-4000-8000-000000000000',
    '2031-01-01', 1000)$$, 'select 1'),
  '42501: only the company owner sees and sets pay rates and the labour burden.', 'the office sets no burden');

-- Hours off: no pay rates or burden are set.
update public.tenant_modules set enabled = false
where tenant_id = 'b1000000-0000-4000-8000-000000000000' and module = 'time_hours';
select is(gx_test.outcome('owner.b', $$select public.labour_burden_set('b1000000-0000-4000-8000-000000000000',
    '2031-01-01', 1000)$$, 'select 1'),
  '22023: pay rates and the labour burden belong to Hours, which is off for this company.',
  'the burden while Hours is off');
select is(gx_test.outcome('owner.b', $$select public.pay_rate_set('b1000000-0000-4000-8000-000000000000',
    'b2000000-0000-4000-8000-000000000001', '2031-01-01', 1000, null)$$, 'select 1'),
  '22023: pay rates and the labour burden belong to Hours, which is off for this company.',
  'a pay rate while Hours is off');
select is(gx_test.outcome('owner.b', format('select public.pay_rate_remove(%L, %L)',
    'b1000000-0000-4000-8000-000000000000', (select id from b_rate)), 'select 1'),
  '22023: pay rates and the labour burden belong to Hours, which is off for this company.',
  'nor is one removed');

-- Pay is seen by the owner alone: each persona reads exactly its own
-- companies' rows where it is the owner.
create temp table pay_sight as
select p.persona,
  (select count(*) from public.member_pay_rates r where r.tenant_id = any (
    select m.tenant_id from public.memberships m where m.user_id = p.user_id and m.role = 'owner' and m.status = 'active'))
  + (select count(*) from public.labour_burden_rates r where r.tenant_id = any (
    select m.tenant_id from public.memberships m where m.user_id = p.user_id and m.role = 'owner' and m.status = 'active'))
  as expected
from gx_test.personas p;
grant select on pay_sight to anon, authenticated;

create function gx_test.pay_seen(p_persona text) returns bigint
language plpgsql
as $$
declare
  v_count bigint;
begin
  perform gx_test.act_as(p_persona);
  select (select count(*) from public.member_pay_rates) + (select count(*) from public.labour_burden_rates)
    into v_count;
  perform gx_test.act_as(null);
  return v_count;
exception when insufficient_privilege then
  perform gx_test.act_as(null);
  return 0;
end
$$;

select ok((select expected from pay_sight where persona = 'owner') > 0, 'the owner has pay rows to see');
select is(
  (select string_agg(format('%s:%s', persona, gx_test.pay_seen(persona)), ' ' order by persona) from pay_sight),
  (select string_agg(format('%s:%s', persona, expected), ' ' order by persona) from pay_sight),
  'pay rates and burden are read by owners of their own company only');

select * from finish();
rollback;
