-- Clock-in problems the office says are right, the clock-in taps of site
-- tags counted whole, and the clearing of tags left unfinished for a day.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql
\ir ../lib/own_hours_only.psql

-- Wes Worker on Harbourview, 2026-11-02: clocked in outside the site with the
-- phone's clock ahead, clocked out with no location; 7.5 h from clock-in.
-- Another day has a problem of its own.
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source) values
  ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
    'a3000000-0000-4000-8000-000000000001', '2026-11-02', 7.5, 'entered', 'field');
insert into public.time_punches (id, tenant_id, project_id, subject_member_id, kind, punched_at, work_date, problems)
values
  ('a9000000-0000-4000-8000-0000000000c1', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'a2000000-0000-4000-8000-000000000004', 'in', '2026-11-02 07:00-08',
    '2026-11-02', '{site_outside,device_clock}'),
  ('a9000000-0000-4000-8000-0000000000c2', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'a2000000-0000-4000-8000-000000000004', 'out', '2026-11-02 14:30-08',
    '2026-11-02', '{site_no_location}'),
  ('a9000000-0000-4000-8000-0000000000c3', 'a1000000-0000-4000-8000-000000000000',
    'a3000000-0000-4000-8000-000000000001', 'a2000000-0000-4000-8000-000000000004', 'in', '2026-11-03 07:00-08',
    '2026-11-03', '{no_out}');

-- The clock-ins of Wes still waiting, and the log of what was said.
create function gx_test.waiting() returns text
language sql stable
as $$
  select coalesce(string_agg(right(id::text, 2), ' ' order by id), '(none)') from public.time_punches
  where subject_member_id = 'a2000000-0000-4000-8000-000000000004' and id::text like 'a9000000-%' and cleared_at is null
$$;
create function gx_test.said() returns text
language sql stable
as $$
  select coalesce(string_agg(format('%s %s %s %s', a.action, trim_scale(a.hours), a.entry_id is not null, a.reason),
    ' | ' order by a.at, a.action, a.reason), '(none)')
  from public.hours_audit_log a where a.action in ('confirm', 'unconfirm')
$$;
grant execute on function gx_test.waiting(), gx_test.said() to authenticated;

select plan(13);

select is(gx_test.outcome('office',
    $$select public.hours_clock_in_right('a1000000-0000-4000-8000-000000000000', 'a9000000-0000-4000-8000-0000000000c1',
      true)$$,
    $$select gx_test.waiting() || ' / ' || gx_test.said()$$),
  'ok c3 / confirm 7.5 t Clock-in problems: device_clock, site_no_location, site_outside',
  '"Hours are right" clears the day''s clock-ins of that project and logs the line with the problems');

select gx_test.act_as('office');
select is(public.hours_clock_in_right('a1000000-0000-4000-8000-000000000000', 'a9000000-0000-4000-8000-0000000000c2',
  true), '{"cleared": 2}', 'either clock-in of the day clears both');
select is(public.hours_clock_in_right('a1000000-0000-4000-8000-000000000000', 'a9000000-0000-4000-8000-0000000000c2',
  true), '{"cleared": 0}', 'saying it again changes nothing');
select is(public.hours_clock_in_right('a1000000-0000-4000-8000-000000000000', 'a9000000-0000-4000-8000-0000000000c1',
  false), '{"cleared": 2}', 'the Undo puts them back');
select gx_test.act_as(null);
select is(gx_test.waiting() || ' / ' || gx_test.said(), 'c1 c2 c3 / confirm 7.5 t Clock-in problems: device_clock, '
  || 'site_no_location, site_outside | unconfirm 7.5 t Clock-in problems: device_clock, site_no_location, site_outside',
  'waiting again, and both are in the log');
select is(gx_test.outcome('office',
    $$select public.hours_clock_in_right('a1000000-0000-4000-8000-000000000000', 'a9000000-0000-4000-8000-0000000000c3',
      true)$$,
    $$select gx_test.said()$$),
  'ok confirm 7.5 t Clock-in problems: device_clock, site_no_location, site_outside'
    || ' | confirm 0 f Clock-in problems: no_out'
    || ' | unconfirm 7.5 t Clock-in problems: device_clock, site_no_location, site_outside',
  'a day without a line is logged by its worker and day, with no hours');

select is(c.outcome, c.expected, c.why)
from (values
  (gx_test.outcome('foreman', $$select public.hours_clock_in_right('a1000000-0000-4000-8000-000000000000',
      'a9000000-0000-4000-8000-0000000000c1', true)$$, 'select 1'),
    '42501: only owners and office staff clear clock-in problems.', 'a foreman does not clear problems'),
  (gx_test.outcome('owner', $$select public.hours_clock_in_right('b1000000-0000-4000-8000-000000000000',
      'a9000000-0000-4000-8000-0000000000c1', true)$$, 'select 1'),
    '42501: only owners and office staff clear clock-in problems.', 'nor someone outside the company named'),
  (gx_test.outcome('multi', $$select public.hours_clock_in_right('b1000000-0000-4000-8000-000000000000',
      'a9000000-0000-4000-8000-0000000000c1', true)$$, 'select 1'),
    'P0002: this clock-in is not in this company.', 'another company''s clock-in is not found')
) c (outcome, expected, why);

-- ---------------------------------------------------------------- taps

-- A tag with 5,001 clock-in taps and 3 taps of no clock-in; a second tag none.
insert into public.site_tags (id, tenant_id, project_site_id, label, status) values
  ('a9000000-0000-4000-8000-0000000000e1', 'a1000000-0000-4000-8000-000000000000',
    'a4000000-0000-4000-8000-000000000001', 'Busy gate', 'active'),
  ('a9000000-0000-4000-8000-0000000000e2', 'a1000000-0000-4000-8000-000000000000',
    'a4000000-0000-4000-8000-000000000001', 'Quiet gate', 'active');
insert into public.site_tag_taps (tenant_id, tag_id, punch_id)
select 'a1000000-0000-4000-8000-000000000000', 'a9000000-0000-4000-8000-0000000000e1',
  case when n <= 5001 then 'a9000000-0000-4000-8000-0000000000c1'::uuid end
from generate_series(1, 5004) n;
select is(gx_test.outcome('office',
    $$create temp table counted as select public.site_tag_clock_in_taps('a1000000-0000-4000-8000-000000000000',
      'a4000000-0000-4000-8000-000000000001') as c$$,
    $$select format('%s %s', c -> 'a9000000-0000-4000-8000-0000000000e1', c -> 'a9000000-0000-4000-8000-0000000000e2')
      from counted$$),
  'ok 5001 0', 'every clock-in tap of a tag is counted, and a tag without any has 0');

-- ---------------------------------------------------------------- unfinished tags

insert into public.site_tags (id, tenant_id, project_site_id, label, status, created_at) values
  ('a9000000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000',
    'a4000000-0000-4000-8000-000000000001', 'Left for a day', 'pending', '2026-12-01 09:00-08'),
  ('a9000000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000',
    'a4000000-0000-4000-8000-000000000001', 'Started this morning', 'pending', '2026-12-02 08:00-08'),
  ('a9000000-0000-4000-8000-0000000000f3', 'a1000000-0000-4000-8000-000000000000',
    'a4000000-0000-4000-8000-000000000001', 'Old and working', 'active', '2026-01-01 09:00-08');
set local role service_role;
select is(app.site_tags_clear_pending('2026-12-02 09:30-08'), 1 + (select count(*)::integer from public.site_tags
    where status = 'pending' and created_at < '2026-12-01 09:30-08' and id::text not like 'a9000000-%'),
  'the job clears the tags left unfinished for over a day');
reset role;
select is((select string_agg(label, ', ' order by label) from public.site_tags where id::text like 'a9000000-%'),
  'Busy gate, Old and working, Quiet gate, Started this morning', 'younger, finished and other tags stay');
select gx_test.act_as('owner');
select is(gx_test.failure($$select app.site_tags_clear_pending(now())$$),
  '42501: permission denied for function site_tags_clear_pending', 'no page role runs the job''s rule');
select gx_test.act_as(null);

select * from finish();
rollback;
