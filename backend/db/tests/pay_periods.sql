-- Closing a pay period: the pay-period rule in SQL, the BC overtime split of
-- the summary, exact approval, reopening with a reason, and the export that
-- never holds a line twice and never touches another company.
begin;
\ir lib/personas.psql
\ir lib/own_hours_only.psql

-- Only this file's lines count: company A starts without hours, with
-- bi-weekly periods from 2026-01-04 (2026-11-08 – 2026-11-21 is one) and the
-- BC split. Company B keeps a line that nothing here may touch.
delete from public.time_entries where tenant_id = 'a1000000-0000-4000-8000-000000000000';
insert into public.hours_settings (tenant_id, period_type, anchor_date, overtime_rule)
values ('a1000000-0000-4000-8000-000000000000', 'biweekly', '2026-01-04', 'bc')
on conflict (tenant_id) do update set period_type = 'biweekly', anchor_date = '2026-01-04', overtime_rule = 'bc';
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source) values
  ('b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000001',
    'b3000000-0000-4000-8000-000000000001', '2026-11-10', 9, 'approved', 'office');

-- People of company A named "Case n", member ids ending 1nn.
insert into auth.users (id, email)
select format('e0000000-0000-4000-8000-000000000%s', 100 + n)::uuid, format('case%s@example.test', n)
from generate_series(1, 12) n;
insert into public.memberships (id, tenant_id, user_id, role)
select format('a2000000-0000-4000-8000-000000000%s', 100 + n)::uuid, 'a1000000-0000-4000-8000-000000000000',
  format('e0000000-0000-4000-8000-000000000%s', 100 + n)::uuid, 'worker'
from generate_series(1, 12) n;
insert into public.profiles (tenant_id, member_id, user_id, display_name)
select 'a1000000-0000-4000-8000-000000000000', format('a2000000-0000-4000-8000-000000000%s', 100 + n)::uuid,
  format('e0000000-0000-4000-8000-000000000%s', 100 + n)::uuid, 'Case ' || lpad(n::text, 2, '0')
from generate_series(1, 12) n;

-- Lines written "case/project/day/hours[/status]", project 1 Harbourview,
-- 2 Maple Lane; waiting unless said, saved an hour ago in the order given.
create function gx_test.add_lines(p_lines text) returns void
language sql
as $$
  insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source, created_at,
    updated_at)
  select 'a1000000-0000-4000-8000-000000000000', format('a2000000-0000-4000-8000-000000000%s', 100 + p[1]::integer)::uuid,
    ('a3000000-0000-4000-8000-00000000000' || p[2])::uuid, p[3]::date, p[4]::numeric, coalesce(p[5], 'entered'),
    'field', now() - interval '1 hour' + n * interval '1 second', now() - interval '1 hour'
  from unnest(string_to_array(p_lines, ' ')) with ordinality as l (line, n),
    lateral string_to_array(l.line, '/') p
$$;

-- A case's row of the summary: total regular overtime double-time.
create function gx_test.split_of(p_summary jsonb, p_case integer) returns text
language sql immutable
as $$
  select coalesce((select format('%s %s %s %s', p ->> 'total', p ->> 'regular', p ->> 'overtime', p ->> 'double_time')
    from jsonb_array_elements(p_summary -> 'people') p
    where p ->> 'name' = 'Case ' || lpad(p_case::text, 2, '0')), '(no row)')
$$;

select plan(67);

-- ---------------------------------------------------------------- the rule in SQL

select results_eq(
  $$select c.type, c.day, p.period_start::text, p.period_end::text
    from (values ('biweekly', '2026-01-04', '2026-01-17'), ('biweekly', '2026-01-04', '2026-01-18'),
      ('biweekly', '2026-01-04', '2026-01-03'), ('biweekly', '2027-01-03', '2026-12-31'),
      ('weekly', '2026-01-04', '2028-02-29'), ('semimonthly', '2026-01-04', '2026-02-15'),
      ('semimonthly', '2026-01-04', '2028-02-16'), ('monthly', '2026-01-04', '2026-04-30'),
      ('monthly', '2026-01-04', '2026-12-31')) c (type, anchor, day),
      lateral app.pay_period(c.type, c.anchor::date, c.day::date) p$$,
  $$values ('biweekly', '2026-01-17', '2026-01-04', '2026-01-17'), ('biweekly', '2026-01-18', '2026-01-18', '2026-01-31'),
    ('biweekly', '2026-01-03', '2025-12-21', '2026-01-03'), ('biweekly', '2026-12-31', '2026-12-20', '2027-01-02'),
    ('weekly', '2028-02-29', '2028-02-27', '2028-03-04'), ('semimonthly', '2026-02-15', '2026-02-01', '2026-02-15'),
    ('semimonthly', '2028-02-16', '2028-02-16', '2028-02-29'), ('monthly', '2026-04-30', '2026-04-01', '2026-04-30'),
    ('monthly', '2026-12-31', '2026-12-01', '2026-12-31')$$,
  'the SQL pay-period rule gives the page''s periods');

-- ---------------------------------------------------------------- the BC split

select gx_test.add_lines(
  '1/1/2026-11-10/8 '
  || '2/1/2026-11-10/10 '
  || '3/1/2026-11-10/13 '
  || '4/1/2026-11-09/9 4/1/2026-11-10/9 4/1/2026-11-11/9 4/1/2026-11-12/9 4/1/2026-11-13/9 '
  || '5/1/2026-11-09/7.5 5/1/2026-11-10/7.5 5/1/2026-11-11/7.5 5/1/2026-11-12/7.5 5/1/2026-11-13/7.5 5/1/2026-11-14/7.5 '
  || '6/1/2026-11-10/6 6/2/2026-11-10/6 '
  || '7/1/2026-11-09/12 7/1/2026-11-10/12 7/1/2026-11-11/12 7/1/2026-11-12/12 '
  || '8/1/2026-11-15/8 8/1/2026-11-16/8 8/1/2026-11-17/8 8/1/2026-11-18/8 8/1/2026-11-19/8 8/1/2026-11-20/8 '
  || '9/1/2026-11-29/8 9/1/2026-11-30/8 9/1/2026-12-01/8 9/1/2026-12-02/8 9/1/2026-12-03/8 9/1/2026-12-04/8');

select gx_test.act_as('office');
create temp table summary as
select public.hours_period_summary('a1000000-0000-4000-8000-000000000000', '2026-11-08') as s;
select gx_test.act_as(null);

select is(gx_test.split_of((select s from summary), c.n), c.expected, c.why)
from (values
  (1, '8 8 0 0', 'an 8 h day is all regular'),
  (2, '10 8 2 0', 'a 10 h day has 2 h overtime'),
  (3, '13 8 4 1', 'a 13 h day has 4 h overtime and 1 h double time'),
  (4, '45 40 5 0', 'five 9 h days: the daily overtime, and 40 regular hours in the week'),
  (5, '45 40 5 0', 'six 7.5 h days: the hours past 40 in the week are overtime'),
  (6, '12 8 4 0', 'two projects the same day split as one 12 h day'),
  (7, '48 32 16 0', 'four 12 h days: only the first 8 of each count toward the 40'),
  (8, '48 40 8 0', 'a 48 h week inside the period: the sixth day is overtime')
) as c (n, expected, why);

select is((select jsonb_build_array(s -> 'period_start', s -> 'period_end') from summary), '["2026-11-08", "2026-11-21"]',
  'the summary names its period');

-- Two projects the same day: the line saved first takes the day's first hours.
select is((select string_agg(format('%s: %s %s %s', right(project_id::text, 1), trim_scale(regular),
      trim_scale(overtime), trim_scale(double_time)), ', ' order by project_id)
    from app.hours_period_lines('a1000000-0000-4000-8000-000000000000', '2026-11-08', '2026-11-21', 'bc')
    where member_id = 'a2000000-0000-4000-8000-000000000106'),
  '1: 6 0 0, 2: 2 4 0', 'the first line is regular; the second has the last 2 regular hours and the overtime');

-- Semi-monthly periods cut the weeks of 2026-11-15 and 2026-11-29.
update public.hours_settings set period_type = 'semimonthly' where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select gx_test.act_as('owner');
select is(gx_test.split_of(public.hours_period_summary('a1000000-0000-4000-8000-000000000000', c.start), c.n),
  c.expected, c.why)
from (values
  ('2026-11-01'::date, 8, '8 8 0 0', 'a week cut by the period''s end counts only the days in the period'),
  ('2026-11-16'::date, 8, '40 32 8 0', 'the Sunday before the period counts toward the week''s 40'),
  ('2026-11-16'::date, 9, '16 16 0 0', 'the days after the period''s end wait for the next period'),
  ('2026-12-01'::date, 9, '32 24 8 0', 'and the next period counts the days before it')
) as c (start, n, expected, why);
select gx_test.act_as(null);

update public.hours_settings set overtime_rule = 'none' where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select gx_test.act_as('owner');
select is(gx_test.split_of(public.hours_period_summary('a1000000-0000-4000-8000-000000000000', '2026-11-01'), 3),
  '13 13 0 0', 'without a split every hour is regular');
select gx_test.act_as(null);
update public.hours_settings set period_type = 'biweekly', overtime_rule = 'bc'
where tenant_id = 'a1000000-0000-4000-8000-000000000000';

-- ---------------------------------------------------------------- who may do what

-- How a call fails for a persona, as "SQLSTATE: message".
create function gx_test.refusal(p_persona text, p_call text) returns text
language plpgsql
as $$
declare
  v_failure text;
begin
  perform gx_test.act_as(p_persona);
  v_failure := gx_test.failure(p_call);
  perform gx_test.act_as(null);
  return v_failure;
end
$$;

select is(gx_test.refusal(c.persona, c.call), c.expected, c.why)
from (
  select p.persona, 'select ' || f.call as call,
    case when p.persona = 'signed out' then '42501: permission denied for function ' || f.name
      else '42501: ' || f.refusal end as expected,
    f.name || ' refuses ' || p.persona as why
  from (values ('foreman'), ('worker'), ('owner.b'), ('signed out')) p (persona),
    (values
      ('hours_period_summary', 'public.hours_period_summary(''a1000000-0000-4000-8000-000000000000'', ''2026-11-08'')',
        'only owners and office staff see pay periods.'),
      ('hours_approve_exact', 'public.hours_approve_exact(''a1000000-0000-4000-8000-000000000000'', ''[]'')',
        'only owners and office staff approve hours.'),
      ('hours_reopen', 'public.hours_reopen(''a1000000-0000-4000-8000-000000000000'', ''{}'', ''Fix'')',
        'only owners and office staff reopen hours.'),
      ('hours_export', 'public.hours_export(''a1000000-0000-4000-8000-000000000000'', ''2026-11-08'')',
        'only owners and office staff export hours.')) f (name, call, refusal)
) c;
select gx_test.act_as(null);

select gx_test.act_as('office');
select is(gx_test.failure(c.call), c.expected, c.why)
from (values
  ('select public.hours_period_summary(''a1000000-0000-4000-8000-000000000000'', ''2026-11-09'')',
    '22023: 2026-11-09 does not start a pay period under the hours settings; reload the page.',
    'a summary from a day inside a period'),
  ('select public.hours_export(''a1000000-0000-4000-8000-000000000000'', ''2026-11-09'')',
    '22023: 2026-11-09 does not start a pay period under the hours settings; reload the page.',
    'an export from a day inside a period'),
  ('select public.hours_export(''a1000000-0000-4000-8000-000000000000'', '''
    || (app.pay_period('biweekly', '2026-01-04', (now() at time zone 'America/Vancouver')::date)).period_start || ''')',
    '22023: this pay period is not finished yet.', 'exporting the current period'),
  ('select public.hours_export(''a1000000-0000-4000-8000-000000000000'', ''2026-11-08'')',
    '22023: 26 lines are not approved yet.', 'exporting while lines wait'),
  ('select public.hours_export(''a1000000-0000-4000-8000-000000000000'', ''2026-09-13'')',
    '22023: there are no hours in this pay period.', 'exporting a period without hours'),
  ('select public.hours_reopen(''a1000000-0000-4000-8000-000000000000'', ''{}'', ''  '')',
    '22023: give the reason for reopening; it is kept in the audit log.', 'reopening without a reason'),
  ('select public.hours_reopen(''a1000000-0000-4000-8000-000000000000'', ''{}'', repeat(''x'', 501))',
    '22023: the reason holds 500 characters at most.', 'a reason of 501 characters'),
  ('select public.hours_approve_exact(''a1000000-0000-4000-8000-000000000000'', ''[{"id": "a"}]'')',
    '22023: each line to approve needs its id and version from the summary.', 'an item without its version'),
  ('select public.hours_approve_exact(''a1000000-0000-4000-8000-000000000000'', '
    || '''[{"id": "a9000000-0000-4000-8000-000000000001", "updated_at": "yesterday-ish"}]'')',
    '22023: each line to approve needs its id and version from the summary.', 'a version that is no time')
) as c (call, expected, why);

-- ---------------------------------------------------------------- approving exactly

-- Case 4's Monday changes after the summary was read (the foreman types over
-- it); approving everything of the summary then approves all but that line.
select gx_test.act_as('foreman');
select is(public.hours_save('a1000000-0000-4000-8000-000000000000',
    '[{"member_id": "a2000000-0000-4000-8000-000000000104", "project_id": "a3000000-0000-4000-8000-000000000001",
      "work_date": "2026-11-09", "hours": 10, "note": null}]') ->> 'saved', '1', 'the foreman changes a waiting line');
select gx_test.act_as('office');
select is(public.hours_approve_exact('a1000000-0000-4000-8000-000000000000',
    (select jsonb_agg(v) from summary, jsonb_array_elements(s -> 'people') p, jsonb_array_elements(p -> 'entered_versions') v)),
  '{"approved": 25}', 'every waiting line of the summary but the changed one is approved');
select is(public.hours_approve_exact('a1000000-0000-4000-8000-000000000000',
    (select jsonb_agg(v) from summary, jsonb_array_elements(s -> 'people') p, jsonb_array_elements(p -> 'entered_versions') v)),
  '{"approved": 0}', 'approving the same items again approves nothing');
select gx_test.act_as(null);
select is((select format('%s %s', trim_scale(hours), status) from public.time_entries
    where member_id = 'a2000000-0000-4000-8000-000000000104' and work_date = '2026-11-09'),
  '10 entered', 'the changed line still waits, with its new hours');
select is((select count(*)::integer from public.hours_audit_log where action = 'approve'
    and tenant_id = 'a1000000-0000-4000-8000-000000000000'), 25, 'each approval is in the audit log');

-- ---------------------------------------------------------------- exporting

select gx_test.act_as('office');
select is(gx_test.failure($$select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-08')$$),
  '22023: 1 line is not approved yet.', 'one waiting line still blocks the export');
select is(public.hours_approve_exact('a1000000-0000-4000-8000-000000000000',
    (select p -> 'entered_versions' from jsonb_array_elements(
      public.hours_period_summary('a1000000-0000-4000-8000-000000000000', '2026-11-08') -> 'people') p
     where p ->> 'name' = 'Case 04')),
  '{"approved": 1}', 'approving it from a fresh summary');

create temp table first_export as
select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-08') as x;
select gx_test.act_as(null);

select is((select x -> 'entry_count' from first_export), '26', 'the export holds every approved line of the period');
select is((select x -> 'rows' -> 0 from first_export),
  '{"date": "2026-11-10", "notes": null, "worker": "Case 01", "project": "Harbourview Duplex", "period_end": "2026-11-21",
    "employee_id": "", "period_start": "2026-11-08", "overtime_hours": 0, "regular_hours": 8, "double_time_hours": 0,
    "member_id": "a2000000-0000-4000-8000-000000000101"}',
  'a row carries the CSV columns, hours as numbers, and names its person');
select is((select rows from public.time_exports where id = (select (x ->> 'id')::uuid from first_export)),
  (select x -> 'rows' from first_export), 'the stored rows are the rows answered');
select is((select trim_scale(total_hours) from public.time_exports where id = (select (x ->> 'id')::uuid from first_export)),
  230::numeric, 'and the export keeps its total hours');
select is((select count(*)::integer from public.time_entries
    where export_id = (select (x ->> 'id')::uuid from first_export)), 26, 'every exported line is marked');

select gx_test.act_as('owner');
select is(gx_test.failure($$select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-08')$$),
  '22023: everything in this pay period is already exported.', 'a second export finds nothing left');

-- A reopened exported line leaves its export, is fixed and approved; the next
-- export is a correction that carries the whole period again.
select is(public.hours_reopen('a1000000-0000-4000-8000-000000000000',
    array(select id from public.time_entries where member_id = 'a2000000-0000-4000-8000-000000000101'
      union all select 'b9000000-0000-4000-8000-000000000009'::uuid),
    '  Saturday was 4 h, not 6  '),
  '{"reopened": 1}', 'reopening an exported line; an id of nothing is skipped');
select gx_test.act_as(null);
select is((select format('%s %s', status, export_id is null) from public.time_entries
    where member_id = 'a2000000-0000-4000-8000-000000000101'), 'entered t', 'the line waits again, out of its export');
select is((select format('%s|%s', reason, export_id = (select (x ->> 'id')::uuid from first_export))
    from public.hours_audit_log where action = 'reopen'), 'Saturday was 4 h, not 6|t',
  'the audit log keeps the trimmed reason and the export the line left');
select is((select count(*)::integer from public.time_export_entries
    where export_id = (select (x ->> 'id')::uuid from first_export)), 26, 'the first export still lists the line it held');

select gx_test.act_as('office');
select is(public.hours_save('a1000000-0000-4000-8000-000000000000',
  '[{"member_id": "a2000000-0000-4000-8000-000000000101", "project_id": "a3000000-0000-4000-8000-000000000001",
    "work_date": "2026-11-10", "hours": 4, "note": "Fixed"}]') - 'undo_id', '{"saved": 1, "removed": 0}',
  'the office fixes it');
create temp table correction as
select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-08') as x;
select is((select format('%s %s', x -> 'entry_count', x -> 'rows' -> 0) from correction),
  '26 {"date": "2026-11-10", "notes": "Fixed", "worker": "Case 01", "project": "Harbourview Duplex", '
  || '"member_id": "a2000000-0000-4000-8000-000000000101", "period_end": "2026-11-21", "employee_id": "", "period_start": "2026-11-08", "regular_hours": 4, '
  || '"overtime_hours": 0, "double_time_hours": 0}',
  'the next export carries the whole period again, with the fixed line');
select is((select (x ->> 'replaces_export_id')::uuid from correction), (select (x ->> 'id')::uuid from first_export),
  'and names the export it replaces');
select gx_test.act_as(null);
select is((select count(*)::integer from public.time_export_entries e
    join public.time_entries t on t.id = e.entry_id where t.member_id = 'a2000000-0000-4000-8000-000000000101'), 2,
  'the line shows in both exports');

-- Nothing of company B moved.
select is((select format('%s %s', status, export_id is null) from public.time_entries
    where tenant_id = 'b1000000-0000-4000-8000-000000000000' and work_date = '2026-11-10'), 'approved t',
  'company B''s line is untouched');
select is((select count(*)::integer from public.time_exports where tenant_id = 'b1000000-0000-4000-8000-000000000000'),
  0, 'and company B has no export');

-- Company B's lines named in company A's calls are left alone.
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source) values
  ('b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000001',
    'b3000000-0000-4000-8000-000000000001', '2026-11-11', 7, 'entered', 'field');
select gx_test.act_as('multi');
select is(public.hours_approve_exact('a1000000-0000-4000-8000-000000000000',
    (select jsonb_agg(jsonb_build_object('id', id, 'updated_at', updated_at)) from public.time_entries
     where tenant_id = 'b1000000-0000-4000-8000-000000000000')),
  '{"approved": 0}', 'approving another company''s lines through this company approves nothing');
select is(public.hours_reopen('a1000000-0000-4000-8000-000000000000',
    array(select id from public.time_entries where tenant_id = 'b1000000-0000-4000-8000-000000000000'), 'Mine'),
  '{"reopened": 0}', 'and reopening them reopens nothing');
select gx_test.act_as(null);
select is((select string_agg(status, ' ' order by work_date) from public.time_entries
    where tenant_id = 'b1000000-0000-4000-8000-000000000000'), 'approved entered', 'both of company B''s lines are as they were');

select * from finish();
rollback;
