-- Payroll files: the company's payroll service and its codes, who may set
-- them and what each refuses; the week the page's golden files are made from
-- (apps/admin/src/hours/payroll/fixturePeriod.json), exported here exactly
-- as the fixture says; and what the check before each file reads, before an
-- export and from a stored one.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

\set fixture `cat "${GX_ROOT:-.}/apps/admin/src/hours/payroll/fixturePeriod.json"`
create temp table fixture as select :'fixture'::jsonb as f;
grant select on fixture to anon, authenticated;

select * from no_plan();

-- ---------------------------------------------------------------- settings

create temp table setting_cases (persona text, settings text, expected text, why text);
insert into setting_cases values
  ('office', '{"payroll_format": "adp_wfn", "payroll_company_code": "ARB", "payroll_batch_id": "GX01",
    "payroll_double_time_code": "D"}', 'ok adp_wfn ARB GX01 D', 'the office chooses ADP with its codes'),
  ('owner', '{"payroll_format": "paymentevolution", "payroll_company_code": " ", "payroll_batch_id": ""}',
    'ok paymentevolution - - -', 'an owner chooses PaymentEvolution; empty codes are cleared'),
  ('owner', '{"payroll_format": ""}', 'ok - - - -', 'no service: only the app''s own CSV'),
  ('owner', '{"payroll_format": "adp_wfn", "payroll_double_time_code": "79"}', 'ok adp_wfn - - 79',
    'the highest numbered hours code'),
  ('owner', '{"payroll_format": "wagepoint"}', '22023: choose a payroll service from the list.', 'an unknown service'),
  ('owner', '{"payroll_company_code": "arb"}', '22023: ADP company code: 2 or 3 capital letters or digits.',
    'a company code in small letters'),
  ('owner', '{"payroll_company_code": "ARBX"}', '22023: ADP company code: 2 or 3 capital letters or digits.',
    'a company code of four'),
  ('owner', '{"payroll_batch_id": "GX 01"}', '22023: ADP batch ID: up to 25 letters or digits.', 'a batch ID with a space'),
  ('owner', '{"payroll_double_time_code": "40"}',
    '22023: ADP hours code: one capital letter, or a number from 0 to 79 but 40, 50, 60 and 61.', 'a code ADP keeps'),
  ('owner', '{"payroll_double_time_code": "80"}',
    '22023: ADP hours code: one capital letter, or a number from 0 to 79 but 40, 50, 60 and 61.', 'a code past 79'),
  ('owner', '[]', '22023: the settings are missing.', 'no settings object'),
  ('foreman', '{"payroll_format": "adp_wfn"}', '42501: only owners and office staff change the payroll file settings.',
    'a foreman'),
  ('owner.b', '{"payroll_format": "adp_wfn"}', '42501: only owners and office staff change the payroll file settings.',
    'another company''s owner'),
  ('signed out', '{"payroll_format": "adp_wfn"}', '42501: permission denied for function hours_save_payroll_settings',
    'nobody signed in');

select is(gx_test.outcome(c.persona,
    format('select public.hours_save_payroll_settings(''a1000000-0000-4000-8000-000000000000'', %L)', c.settings),
    $$select format('%s %s %s %s', coalesce(payroll_format, '-'), coalesce(payroll_company_code, '-'),
      coalesce(payroll_batch_id, '-'), coalesce(payroll_double_time_code, '-'))
      from public.hours_settings where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$),
  c.expected, 'payroll settings: ' || c.why)
from setting_cases c;

select gx_test.act_as('office');
select public.hours_save_payroll_settings('a1000000-0000-4000-8000-000000000000', '{"payroll_format": "adp_wfn"}');
select gx_test.act_as(null);
select is((select format('%s %s %s %s', period_type, anchor_date, overtime_rule, payroll_format)
    from public.hours_settings where tenant_id = 'a1000000-0000-4000-8000-000000000000'),
  'biweekly 2026-01-04 bc adp_wfn', 'saving the payroll settings leaves the pay period as it was');

-- ---------------------------------------------------------------- the fixture week

-- Bea Birchwood, owner of B, types the week; her lines are approved as she
-- saves them. Lena's rate changes on the Wednesday; Sam's second rate is the
-- same amount (one rate to payroll); Cody's starts after his last day.
select gx_test.act_as('owner.b');
select public.hours_set_employee_code((f ->> 'tenant_id')::uuid, (p ->> 'member_id')::uuid, p ->> 'employee_code')
from fixture, jsonb_array_elements(f -> 'people') p;
select public.pay_rate_set('b1000000-0000-4000-8000-000000000000', m, d, c, null)
from (values
  ('b2000000-0000-4000-8000-000000000004'::uuid, date '2021-01-01', 3000),
  ('b2000000-0000-4000-8000-000000000004'::uuid, date '2021-06-09', 3200),
  ('b2000000-0000-4000-8000-000000000003'::uuid, date '2021-01-01', 3900),
  ('b2000000-0000-4000-8000-000000000003'::uuid, date '2021-06-08', 3900),
  ('b2000000-0000-4000-8000-000000000005'::uuid, date '2021-06-10', 2500)
) r (m, d, c);
select public.hours_save((f ->> 'tenant_id')::uuid, jsonb_build_array(c))
from fixture, jsonb_array_elements(f -> 'cells') with ordinality as x (c, n)
order by x.n;
select gx_test.act_as(null);

-- What the check reads before the export: a line still waiting counts as
-- waiting, not as hours of the file.
update public.time_entries set status = 'entered', approved_by = null, approved_at = null
where tenant_id = 'b1000000-0000-4000-8000-000000000000' and member_id = 'b2000000-0000-4000-8000-000000000005'
  and work_date = '2021-06-09';

-- A person's facts as one line: number, waiting, lines, hours, rate change.
create function gx_test.payroll_facts(p_answer jsonb) returns text
language sql immutable
as $$
  select string_agg(format('%s %s w%s l%s %s/%s/%s %s', p ->> 'name', p ->> 'employee_code', p ->> 'waiting',
      p ->> 'lines', p ->> 'regular', p ->> 'overtime', p ->> 'double_time', coalesce(p ->> 'rate_change_from', '-')),
    '; ' order by n)
  from jsonb_array_elements(p_answer -> 'people') with ordinality as x (p, n)
$$;
grant execute on function gx_test.payroll_facts(jsonb) to authenticated;

select gx_test.act_as('owner.b');
select is(gx_test.payroll_facts(public.hours_payroll_people('b1000000-0000-4000-8000-000000000000', '2021-06-06')),
  'Cody Blake 52 w1 l2 16/6/1 -; Lena Ortiz 200004 w0 l6 40/6.5/0 2021-06-09; Sam Reid 7031 w0 l3 24/1.25/0 -',
  'before the export: numbers, waiting lines, the file''s hours and the day a rate changes');
select gx_test.act_as(null);
update public.time_entries set status = 'approved', approved_by = 'b0000000-0000-4000-8000-000000000001',
  approved_at = now()
where tenant_id = 'b1000000-0000-4000-8000-000000000000' and status = 'entered' and work_date = '2021-06-09';

select gx_test.act_as('owner.b');
create temp table week_file as
select public.hours_export('b1000000-0000-4000-8000-000000000000', '2021-06-06') as x;
select is((select x -> 'rows' from week_file), (select f -> 'rows' from fixture),
  'the week exports exactly the rows of the fixture the golden files are made from');

-- From the stored export: the same people, read by the person each row
-- names, with their number as it is now.
select public.hours_set_employee_code('b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000005',
  '000052');
select is(gx_test.payroll_facts(public.hours_payroll_people('b1000000-0000-4000-8000-000000000000', null,
    (select (x ->> 'id')::uuid from week_file))),
  'Cody Blake 000052 w0 l3 24/6/1 -; Lena Ortiz 200004 w0 l6 40/6.5/0 2021-06-09; Sam Reid 7031 w0 l3 24/1.25/0 -',
  'from the stored export, with the number typed since');
select gx_test.act_as(null);

-- Rows stored before rows named their person are left out; the page uses
-- the number such a row holds.
update public.time_exports set rows = (select jsonb_agg(r - 'member_id') from jsonb_array_elements(rows) r)
where id = (select (x ->> 'id')::uuid from week_file);
select gx_test.act_as('owner.b');
select is(public.hours_payroll_people('b1000000-0000-4000-8000-000000000000', null,
    (select (x ->> 'id')::uuid from week_file)) -> 'people', '[]', 'an export whose rows name nobody has no people');
select gx_test.act_as(null);

-- ---------------------------------------------------------------- who may read it

create temp table read_cases (persona text, company text, period text, export text, expected text, why text);
grant select on read_cases to authenticated, anon;
insert into read_cases
select c.persona, c.company, c.period, coalesce(c.export, 'null'), c.expected, c.why
from (values
  ('office', 'a1000000-0000-4000-8000-000000000000', '2021-06-06', null,
    '22023: 2021-06-06 does not start a pay period under the hours settings; reload the page.',
    'a day that starts no period of the company'),
  ('office', 'a1000000-0000-4000-8000-000000000000', '2021-06-06',
    (select format('%L', x ->> 'id') from week_file), 'P0002: this export is not in this company.',
    'another company''s export named as ours'),
  ('foreman', 'a1000000-0000-4000-8000-000000000000', '2026-01-04', null,
    '42501: only owners and office staff make payroll files.', 'a foreman'),
  ('owner', 'b1000000-0000-4000-8000-000000000000', '2021-06-06', null,
    '42501: only owners and office staff make payroll files.', 'another company''s owner'),
  ('signed out', 'b1000000-0000-4000-8000-000000000000', '2021-06-06', null,
    '42501: permission denied for function hours_payroll_people', 'nobody signed in')
) as c (persona, company, period, export, expected, why);

select is(gx_test.outcome(c.persona,
    format('select public.hours_payroll_people(%L, %L, %s)', c.company, c.period, c.export), 'select null'),
  c.expected, 'who reads: ' || c.why)
from read_cases c;

select * from finish();
rollback;
