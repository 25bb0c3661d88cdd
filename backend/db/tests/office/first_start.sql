-- The first start of a company's own office backend: it makes the company
-- and its owner once, on an empty database, and never again.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql
select plan(16);

-- Runs one call as the backend server does (service_role) and undoes it;
-- answers the refusal as "SQLSTATE: message", or "ok" and what p_state reads.
create function gx_test.as_server(p_call text, p_state text) returns text
language plpgsql
as $$
declare
  v_state text;
begin
  begin
    set local role service_role;
    execute p_call;
    reset role;
    execute p_state into v_state;
    raise exception using errcode = 'GX000', message = 'ok ' || coalesce(v_state, '(none)');
  exception
    when sqlstate 'GX000' then
      return sqlerrm;
    when others then
      return sqlstate || ': ' || sqlerrm;
  end;
end
$$;

-- ---------------------------------------------------------------- first start

select is(gx_test.as_server($$select app.office_first_start('Maple', 'Mia', 'mia@maple.ca')$$, 'select 1'),
  '22023: this office already has its company; its owner signs in and invites everyone else.',
  'a database that holds a company refuses a first start');
select is(app.office_needs_first_start(), false, 'a database with companies needs no first start');

select is(gx_test.outcome('owner', $$select app.office_first_start('Maple', 'Mia', 'mia@maple.ca')$$, 'select 1'),
  '42501: permission denied for function office_first_start', 'a signed-in owner cannot call it');
select is(gx_test.outcome('signed out', $$select app.office_first_start('Maple', 'Mia', 'mia@maple.ca')$$, 'select 1'),
  '42501: permission denied for function office_first_start', 'nobody signed in cannot call it');

-- From here on the office is new: no company at all.
truncate public.tenants cascade;
select is(app.office_needs_first_start(), true, 'an empty database needs its first start');

create function gx_test.office_state() returns text
language sql stable
as $$
  select format('%s | modules %s | %s %s %s %s | password %s', t.name,
    (select string_agg(module || case when enabled then '+' else '-' end, ',' order by module)
     from public.tenant_modules tm where tm.tenant_id = t.id),
    u.email, m.role, m.status, p.display_name, u.encrypted_password is not null)
  from public.tenants t
  join public.memberships m on m.tenant_id = t.id
  join auth.users u on u.id = m.user_id
  join public.profiles p on p.member_id = m.id
$$;

create temp table first_start_cases (company text, owner_name text, email text, expected text, why text);
insert into first_start_cases values
  ('  Maple Builders  ', ' Mia Maple ', ' Mia@Maple.CA ',
    'ok Maple Builders | modules billing+,crm+,field_safety+,time_hours+ | mia@maple.ca owner active Mia Maple | password f',
    'the company with every module, its owner without a password, everything trimmed'),
  ('   ', 'Mia', 'mia@maple.ca', '22023: type the company''s name (120 characters at most).', 'a blank company name'),
  (repeat('c', 121), 'Mia', 'mia@maple.ca', '22023: type the company''s name (120 characters at most).',
    'a company name of 121 characters'),
  ('Maple', '', 'mia@maple.ca', '22023: type the owner''s name (120 characters at most).', 'no owner name'),
  ('Maple', 'Mia', 'mia maple.ca', '22023: type the owner''s email address, such as owner@yourcompany.ca.',
    'an address without an @'),
  ('Maple', 'Mia', 'mia@localhost', '22023: type the owner''s email address, such as owner@yourcompany.ca.',
    'a domain without a dot'),
  ('Maple', 'Mia', null, '22023: type the owner''s email address, such as owner@yourcompany.ca.', 'no address');

select is(gx_test.as_server(format('select app.office_first_start(%L, %L, %L)', company, owner_name, email),
  'select gx_test.office_state()'), expected, why)
from first_start_cases;

-- An address that already has an account (say from an earlier try) keeps it.
select is(gx_test.as_server($$select app.office_first_start('Maple', 'Mia', 'owner@example.test')$$,
  $$select count(*) || ' account' from auth.users where email = 'owner@example.test'$$),
  'ok 1 account', 'an existing account becomes the owner without a second one');

set local role service_role;
select is(app.office_first_start('Maple Builders', 'Mia Maple', 'mia@maple.ca') ->> 'email', 'mia@maple.ca',
  'the first start answers the owner''s address');
reset role;
select is(gx_test.as_server($$select app.office_first_start('Second', 'Sam', 'sam@second.ca')$$, 'select 1'),
  '22023: this office already has its company; its owner signs in and invites everyone else.',
  'a second first start is refused once the first has made the company');
select is((select count(*) from public.tenants), 1::bigint, 'the office holds one company');

select * from finish();
rollback;
