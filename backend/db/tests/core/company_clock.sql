-- The company's calendar: its day in its own time zone, for its members only.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(4);

select is(
  (select (public.admin_company_clock('a1000000-0000-4000-8000-000000000000') ->> 'today')
    from (select gx_test.act_as('foreman')) signed_in),
  (now() at time zone 'America/Vancouver')::date::text,
  'a foreman gets the company''s own day, taken in its time zone');

select gx_test.act_as(null);
update public.tenants set time_zone = 'Pacific/Kiritimati' where id = 'a1000000-0000-4000-8000-000000000000';
select is(
  (select (public.admin_company_clock('a1000000-0000-4000-8000-000000000000') ->> 'today')
    from (select gx_test.act_as('office')) signed_in),
  (now() at time zone 'Pacific/Kiritimati')::date::text,
  'the day follows the company''s time zone, not the server''s');

select is(
  gx_test.outcome('owner.b', $$select public.admin_company_clock('a1000000-0000-4000-8000-000000000000')$$, 'select 1'),
  '42501: you are not a member of this company.',
  'a member of another company is refused');

select is(
  gx_test.outcome('signed out', $$select public.admin_company_clock('a1000000-0000-4000-8000-000000000000')$$, 'select 1'),
  '42501: permission denied for function admin_company_clock',
  'nobody signed in is refused');

select * from finish();
rollback;
