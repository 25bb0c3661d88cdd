-- Payroll exports: the lines a file holds are the lines marked exported,
-- whatever runs beside the export (two real sessions through dblink), and a
-- period exported again is a correction of the whole period, with the
-- overtime worked out over its weeks as they are now.
begin;
\ir ../lib/personas.psql

select * from no_plan();

-- ---------------------------------------------------------------- two sessions at once
-- Company B, weekly periods, in 2021 (the demo has no hours then). What the
-- sessions do is committed, so it is removed at the end.
create extension if not exists dblink;

select dblink_connect(name, format('dbname=%s user=postgres host=%s port=%s', current_database(),
  split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port')))
from (values ('setup'), ('one'), ('two')) s (name);

-- Removes what the sessions committed (also what an interrupted run left).
create function gx_test.clean_race() returns void
language sql
as $f$
select dblink_exec('setup', $$
  delete from public.hours_audit_log where tenant_id = 'b1000000-0000-4000-8000-000000000000'
    and work_date between '2021-01-01' and '2021-12-31';
  delete from public.hours_save_undo where tenant_id = 'b1000000-0000-4000-8000-000000000000'
    and by_user_id = 'b0000000-0000-4000-8000-000000000001';
  delete from public.time_entries where tenant_id = 'b1000000-0000-4000-8000-000000000000'
    and work_date between '2021-01-01' and '2021-12-31';
  delete from public.time_export_entries where export_id in (select id from public.time_exports
    where tenant_id = 'b1000000-0000-4000-8000-000000000000' and period_start between '2021-01-01' and '2021-12-31');
  delete from public.time_exports where tenant_id = 'b1000000-0000-4000-8000-000000000000'
    and period_start between '2021-01-01' and '2021-12-31'$$);
$f$;
select gx_test.clean_race();

create temp table race_periods as
select n, p.period_start, p.period_end
from (values (1, date '2021-03-10'), (2, date '2021-03-17')) d (n, day),
  lateral app.pay_period('weekly', '2026-01-04', d.day) p;

-- A cell of company B as hours_save takes it: Bea or Max on Birch Hollow.
create function gx_test.b_cell(p_member integer, p_day date, p_hours numeric) returns text
language sql immutable
as $$
  select jsonb_build_array(jsonb_build_object('member_id', 'b2000000-0000-4000-8000-00000000000' || p_member,
    'project_id', 'b3000000-0000-4000-8000-000000000001', 'work_date', p_day, 'hours', p_hours, 'note', null))::text
$$;

-- The sessions act as Bea Birchwood, the owner of B.
create function gx_test.sign_in_b(p_name text) returns void
language sql
as $$
  select dblink_exec(p_name, 'begin');
  select x from dblink(p_name, $q$select set_config('request.jwt.claims',
    '{"sub": "b0000000-0000-4000-8000-000000000001", "role": "authenticated"}', true)$q$) as t (x text);
  select dblink_exec(p_name, 'set local role authenticated');
$$;

-- What an export's file holds against what it marked, as "rows/marked".
create function gx_test.held_and_marked(p_export_id uuid) returns text
language sql stable
as $$
  select format('%s/%s', (select jsonb_array_length(x.rows) from public.time_exports x where x.id = p_export_id),
    (select count(*) from public.time_entries e where e.export_id = p_export_id))
$$;

-- 1. A save of the company is running when the export starts: the export
-- waits for it, and its new line is in the file and marked.
select dblink_exec('setup', format($$
  insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source)
  values ('b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000001',
    'b3000000-0000-4000-8000-000000000001', %L, 8, 'approved', 'office')$$,
  (select period_start + 1 from race_periods where n = 1)));
select gx_test.sign_in_b('one'), gx_test.sign_in_b('two');
select is((select x from dblink('one', format('select public.hours_save(%L, %L) ->> %L',
    'b1000000-0000-4000-8000-000000000000', gx_test.b_cell(2, (select period_start + 2 from race_periods where n = 1), 7),
    'saved')) as t (x text)), '1', 'a save of a line in the period is under way');
select dblink_send_query('two', format('select public.hours_export(%L, %L)::text',
  'b1000000-0000-4000-8000-000000000000', (select period_start from race_periods where n = 1)));
select pg_sleep(0.3);
select is(dblink_is_busy('two'), 1, 'the export waits while the company''s save runs');
select dblink_exec('one', 'commit');
create temp table race_one as select x::jsonb as x from dblink_get_result('two') as t (x text);
select count(*) from dblink_get_result('two') as t (x text);
select dblink_exec('two', 'commit');
select is((select x -> 'entry_count' from race_one), '2', 'the export holds the line saved meanwhile');
select is(gx_test.held_and_marked((select (x ->> 'id')::uuid from race_one)), '2/2',
  'and marks exactly the lines it holds');

-- 2. Any writer that adds a line while the export is between reading and
-- marking (held here by a lock on the audit log, which only the marking
-- writes): the file and the marks still agree.
select dblink_exec('setup', format($$
  insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source)
  values ('b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000001',
    'b3000000-0000-4000-8000-000000000001', %L, 8, 'approved', 'office')$$,
  (select period_start + 1 from race_periods where n = 2)));
select dblink_exec('one', 'begin');
select dblink_exec('one', 'lock table public.hours_audit_log in access exclusive mode');
select gx_test.sign_in_b('two');
select dblink_send_query('two', format('select public.hours_export(%L, %L)::text',
  'b1000000-0000-4000-8000-000000000000', (select period_start from race_periods where n = 2)));
select pg_sleep(0.3);
select is(dblink_is_busy('two'), 1, 'the export is held before it marks');
select dblink_exec('one', format($$
  insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source)
  values ('b1000000-0000-4000-8000-000000000000', 'b2000000-0000-4000-8000-000000000002',
    'b3000000-0000-4000-8000-000000000001', %L, 6, 'approved', 'office')$$,
  (select period_start + 3 from race_periods where n = 2)));
select dblink_exec('one', 'commit');
create temp table race_two as select x::jsonb as x from dblink_get_result('two') as t (x text);
select count(*) from dblink_get_result('two') as t (x text);
select dblink_exec('two', 'commit');
select is(gx_test.held_and_marked((select (x ->> 'id')::uuid from race_two)),
  format('%s/%s', (select x -> 'entry_count' from race_two), (select x -> 'entry_count' from race_two)),
  'a line added meanwhile is in the file exactly when it is marked');
select is((select count(*)::integer from public.time_entries
    where tenant_id = 'b1000000-0000-4000-8000-000000000000' and export_id is null
      and work_date between (select period_start from race_periods where n = 2)
        and (select period_end from race_periods where n = 2)), 0,
  'and no approved line of the period is left marked in no file');

select gx_test.clean_race();
select dblink_disconnect(name) from (values ('setup'), ('one'), ('two')) s (name);

-- ---------------------------------------------------------------- corrections

\ir ../lib/own_hours_only.psql
insert into public.hours_settings (tenant_id, period_type, anchor_date, overtime_rule)
values ('a1000000-0000-4000-8000-000000000000', 'biweekly', '2026-01-04', 'bc')
on conflict (tenant_id) do update set period_type = 'biweekly', anchor_date = '2026-01-04', overtime_rule = 'bc';

-- Wes Worker's rows of an export: "day regular/overtime" by date.
create function gx_test.wes_rows(p_export jsonb) returns text
language sql immutable
as $$
  select string_agg(format('%s %s/%s', right(r ->> 'date', 2), r ->> 'regular_hours', r ->> 'overtime_hours'), ', '
    order by r ->> 'date')
  from jsonb_array_elements(p_export -> 'rows') r
  where r ->> 'worker' = 'Wes Worker'
$$;

-- Wes's week of 2026-11-08 in period 2026-11-08 – 2026-11-21: Monday 6 h,
-- Tuesday to Friday 8 h, Saturday 2 h: 40 h, all regular. Oscar's 8 h on
-- Wednesday is there too.
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source)
select 'a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  'a3000000-0000-4000-8000-000000000001', d.day, d.hours, 'approved', 'office'
from (values (date '2026-11-09', 6), ('2026-11-10', 8), ('2026-11-11', 8), ('2026-11-12', 8), ('2026-11-13', 8),
  ('2026-11-14', 2)) d (day, hours);
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source) values
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000002',
    'a3000000-0000-4000-8000-000000000001', '2026-11-11', 8, 'approved', 'office');

select gx_test.act_as('office');
create temp table first_file as select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-08') as x;
select is(gx_test.wes_rows((select x from first_file)), '09 6/0, 10 8/0, 11 8/0, 12 8/0, 13 8/0, 14 2/0',
  'the first file: 40 h in the week, no overtime');
select is((select x -> 'replaces_export_id' from first_file), 'null', 'a first export replaces nothing');
select is((select format('%s %s', s -> 'changed_since_export', s #>> '{last_export,id}' = (x ->> 'id'))
    from first_file, public.hours_period_summary('a1000000-0000-4000-8000-000000000000', '2026-11-08') s),
  'false t', 'the summary names the period''s export, unchanged since');
select is(gx_test.failure($$select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-08')$$),
  '22023: everything in this pay period is already exported.', 'nothing changed: nothing to export again');

-- Monday was 8 h: reopened, raised, and the office's save approves it.
select is(public.hours_reopen('a1000000-0000-4000-8000-000000000000',
    array(select id from public.time_entries where member_id = 'a2000000-0000-4000-8000-000000000004'
      and work_date = '2026-11-09'), 'Monday was 8 h'), '{"reopened": 1}', 'Monday is reopened');
select is(public.hours_save('a1000000-0000-4000-8000-000000000000',
    '[{"member_id": "a2000000-0000-4000-8000-000000000004", "project_id": "a3000000-0000-4000-8000-000000000001",
      "work_date": "2026-11-09", "hours": 8, "note": null}]') ->> 'saved', '1', 'and raised to 8 h');
create temp table correction_file as
select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-08') as x;
select is(gx_test.wes_rows((select x from correction_file)), '09 8/0, 10 8/0, 11 8/0, 12 8/0, 13 8/0, 14 0/2',
  'the correction carries the whole week again: Saturday, exported before, is now overtime');
select is((select format('%s %s', x -> 'entry_count', x -> 'total_hours') from correction_file), '7 50',
  'and every line of the period, Oscar''s too');
select is((select format('%s %s', (c.x ->> 'replaces_export_id') = (f.x ->> 'id'),
      (c.x ->> 'replaces_created_at')::timestamptz = (f.x ->> 'created_at')::timestamptz)
    from correction_file c, first_file f), 't t', 'and names the file it replaces');
select gx_test.act_as(null);
select is((select count(*)::integer from public.time_entries
    where export_id = (select (x ->> 'id')::uuid from correction_file)), 7, 'every line now belongs to the correction');

-- Semi-monthly: the week of Sunday 2026-11-15 starts in the first half of
-- the month and ends in the second. Wes: Sunday 4 h; Monday to Friday 8 h.
delete from public.time_entries;
update public.hours_settings set period_type = 'semimonthly' where tenant_id = 'a1000000-0000-4000-8000-000000000000';
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source)
select 'a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
  'a3000000-0000-4000-8000-000000000001', d.day, d.hours, 'approved', 'office'
from (values (date '2026-11-15', 4), ('2026-11-16', 8), ('2026-11-17', 8), ('2026-11-18', 8), ('2026-11-19', 8),
  ('2026-11-20', 8)) d (day, hours);
select gx_test.act_as('office');
select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-01');
select is(gx_test.wes_rows(public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-16')),
  '16 8/0, 17 8/0, 18 8/0, 19 8/0, 20 4/4', 'the second half counts Sunday toward the week''s 40');

-- Sunday was never worked: reopened and removed. The second half's split
-- moved although none of its own lines did.
select is(public.hours_reopen('a1000000-0000-4000-8000-000000000000',
    array(select id from public.time_entries where work_date = '2026-11-15'), 'Sunday was not worked'),
  '{"reopened": 1}', 'Sunday is reopened');
select is(public.hours_save('a1000000-0000-4000-8000-000000000000',
    '[{"member_id": "a2000000-0000-4000-8000-000000000004", "project_id": "a3000000-0000-4000-8000-000000000001",
      "work_date": "2026-11-15", "hours": 0, "note": null}]') ->> 'removed', '1', 'and removed');
select is((public.hours_period_summary('a1000000-0000-4000-8000-000000000000', '2026-11-16')
    -> 'changed_since_export'), 'true', 'the second half is changed since its export');
select is(gx_test.wes_rows(public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-16')),
  '16 8/0, 17 8/0, 18 8/0, 19 8/0, 20 8/0', 'and its correction has Friday all regular');
select is((select format('%s %s', x -> 'entry_count', x -> 'rows')
    from (select public.hours_export('a1000000-0000-4000-8000-000000000000', '2026-11-01') x) c),
  '0 []', 'the first half''s correction says it now holds nothing');
select gx_test.act_as(null);

select * from finish();
rollback;
