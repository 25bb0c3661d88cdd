-- The demo companies' hours: a line per person and working day on the
-- project their crew was on that week, approved and exported pay period by
-- pay period; the last finished period approved and waiting for its export,
-- the running one mostly waiting for approval. Clock-ins of the last eight
-- weeks from the phones, a few with problems, some fixed by the office.

select exists (select 1 from public.time_entries
  where member_id = 'a2000000-0000-4000-8000-000000000008') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo hours are already loaded.'
\quit
\endif

begin;
select setseed(0.40);

-- Crews as they were: today's assignments, and the one who left on the
-- projects he worked on.
create temporary table demo_crew on commit drop as
select a.tenant_id, a.project_id, a.member_id
from public.project_assignments a
join public.memberships m on m.id = a.member_id and m.role in ('foreman', 'worker')
union all
select 'a1000000-0000-4000-8000-000000000000', p, 'a2000000-0000-4000-8000-000000000016'
from unnest(array['a3000000-0000-4000-8000-000000000004', 'a3000000-0000-4000-8000-000000000008']::uuid[]) p;

-- The days each project was worked: from its start to its end or today; a
-- project on hold stopped ten days in. A person who left worked until then.
create temporary table demo_work on commit drop as
with spans as (
  select p.id, p.tenant_id, p.start_date,
    least(coalesce(p.end_date, current_date - 1), current_date - 1,
      case when p.on_hold then p.start_date + 10 end) as last_day
  from public.projects p
),
weeks as (
  -- Each person's project for each week: one of the crews they are on whose
  -- span meets that week, the same choice for the whole week.
  select distinct on (c.member_id, w.week)
    c.tenant_id, c.member_id, c.project_id, w.week, s.start_date, s.last_day
  from demo_crew c
  join spans s on s.id = c.project_id
  cross join lateral generate_series(0, (s.last_day - s.start_date) / 7 + 1) k
  cross join lateral (select s.start_date - extract(dow from s.start_date)::integer + 7 * k as week) w
  where w.week >= current_date - 735
  order by c.member_id, w.week, md5(c.member_id::text || w.week::text || c.project_id::text)
)
select w.tenant_id, w.member_id, w.project_id, (w.week + d)::date as work_date
from weeks w
cross join generate_series(1, 6) d
join public.memberships m on m.id = w.member_id
where (w.week + d) between w.start_date and w.last_day
  and (m.inactive_since is null or (w.week + d) < m.inactive_since::date)
  and (d < 6 or random() < 0.04);

create temporary table demo_lines on commit drop as
select gen_random_uuid() as id, w.*,
  case
    when extract(dow from work_date) = 6 then 5
    when r < 0.05 then null
    when r < 0.12 then 7.5
    when r < 0.70 then 8
    when r < 0.82 then 8.5
    when r < 0.92 then 9
    when r < 0.97 then 10
    else 6
  end::numeric(4, 2) as hours,
  case when s < 0.7 then 'field' when s < 0.9 then 'foreman' else 'office' end as source,
  hs.anchor_date + (case hs.period_type when 'weekly' then 7 else 14 end)
    * floor((w.work_date - hs.anchor_date)::numeric / case hs.period_type when 'weekly' then 7 else 14 end)::integer
    as period_start,
  case hs.period_type when 'weekly' then 7 else 14 end as period_days
from demo_work w
join public.hours_settings hs on hs.tenant_id = w.tenant_id
cross join lateral (select random() + 0 * extract(day from w.work_date) as r, random() as s) x; -- a draw per line
delete from demo_lines where hours is null;

-- Which period each line falls in, seen from today.
create temporary table demo_periods on commit drop as
select hs.tenant_id, p.period_days,
  hs.anchor_date + p.period_days * floor((current_date - hs.anchor_date)::numeric / p.period_days)::integer as current_start
from public.hours_settings hs
cross join lateral (select case hs.period_type when 'weekly' then 7 else 14 end as period_days) p;

insert into public.time_entries (id, tenant_id, member_id, project_id, work_date, hours, note, status, source, milestone_id,
  entered_by, approved_by, approved_at, created_at, updated_at)
select l.id, l.tenant_id, l.member_id, l.project_id, l.work_date, l.hours,
  case when random() < 0.03 then (array['Rain delay in the morning', 'Picked up materials', 'Left early: appointment',
    'Inspection walk-through', 'Crane day'])[1 + floor(random() * 5)::int] end,
  st.status, l.source,
  (select ms.id from public.project_milestones ms
    where ms.project_id = l.project_id and l.work_date between ms.start_date and ms.end_date limit 1),
  case l.source
    when 'field' then (select user_id from public.memberships where id = l.member_id)
    when 'foreman' then coalesce((select m.user_id from demo_crew c join public.memberships m on m.id = c.member_id
      where c.project_id = l.project_id and m.role = 'foreman' limit 1), 'a0000000-0000-4000-8000-000000000003')
    else case when l.tenant_id = 'a1000000-0000-4000-8000-000000000000'
      then 'a0000000-0000-4000-8000-000000000002'::uuid else 'b0000000-0000-4000-8000-000000000001'::uuid end
  end,
  case when st.status = 'approved' then st.approver end,
  case when st.status = 'approved' then st.approved_at end,
  l.work_date + interval '17 hours 20 minutes',
  coalesce(case when st.status = 'approved' then st.approved_at end, l.work_date + interval '17 hours 20 minutes')
from demo_lines l
join demo_periods p on p.tenant_id = l.tenant_id
cross join lateral (
  select
    case
      when l.source = 'office' then 'approved'
      when l.period_start < p.current_start - p.period_days then 'approved'
      when l.period_start < p.current_start then case when random() < 0.1 then 'entered' else 'approved' end
      else case when random() < 0.35 then 'approved' else 'entered' end
    end as status,
    case when l.tenant_id = 'a1000000-0000-4000-8000-000000000000'
      then 'a0000000-0000-4000-8000-000000000002'::uuid else 'b0000000-0000-4000-8000-000000000001'::uuid end as approver,
    least(now() - interval '1 hour', l.period_start + l.period_days + interval '1 day 9 hours') as approved_at
) st;

-- One export for each finished period but the last, holding its lines.
create temporary table demo_exports on commit drop as
select gen_random_uuid() as id, l.tenant_id, l.period_start, l.period_start + l.period_days - 1 as period_end
from demo_lines l
join demo_periods p on p.tenant_id = l.tenant_id
where l.period_start < p.current_start - p.period_days
group by l.tenant_id, l.period_start, l.period_days;

insert into public.time_exports (id, tenant_id, period_start, period_end, entry_count, total_hours, rows, created_by, created_at)
select x.id, x.tenant_id, x.period_start, x.period_end, count(*), sum(e.hours),
  jsonb_agg(jsonb_build_object(
    'period_start', x.period_start, 'period_end', x.period_end,
    'employee_id', coalesce(hp.employee_code, ''), 'worker', coalesce(pr.display_name, 'Person'),
    'date', e.work_date, 'project', pj.name,
    'regular_hours', least(e.hours, 8), 'overtime_hours', least(greatest(e.hours - 8, 0), 4),
    'double_time_hours', greatest(e.hours - 12, 0), 'notes', coalesce(e.note, ''), 'member_id', e.member_id)
    order by pr.display_name, e.work_date, pj.name),
  case when x.tenant_id = 'a1000000-0000-4000-8000-000000000000'
    then 'a0000000-0000-4000-8000-000000000002'::uuid else 'b0000000-0000-4000-8000-000000000001'::uuid end,
  x.period_end + interval '2 days 10 hours'
from demo_exports x
join public.time_entries e on e.tenant_id = x.tenant_id and e.work_date between x.period_start and x.period_end
join public.projects pj on pj.id = e.project_id
left join public.profiles pr on pr.member_id = e.member_id
left join public.hours_people hp on hp.member_id = e.member_id
group by x.id, x.tenant_id, x.period_start, x.period_end;

update public.time_entries e set export_id = x.id
from demo_exports x
where e.tenant_id = x.tenant_id and e.work_date between x.period_start and x.period_end;

insert into public.time_export_entries (tenant_id, export_id, entry_id)
select tenant_id, export_id, id from public.time_entries where export_id is not null;

insert into public.hours_audit_log (tenant_id, entry_id, member_id, project_id, work_date, hours, action, export_id,
  by_user_id, at)
select tenant_id, id, member_id, project_id, work_date, hours, 'approve', null, approved_by, approved_at
from public.time_entries where status = 'approved' and source <> 'office'
union all
select e.tenant_id, e.id, e.member_id, e.project_id, e.work_date, e.hours, 'export', e.export_id, x.created_by, x.created_at
from public.time_entries e join public.time_exports x on x.id = e.export_id;

-- A line reopened last period after a foreman's typo, then approved again.
with reopened as (
  select e.id from public.time_entries e join demo_periods p on p.tenant_id = e.tenant_id
  where e.tenant_id = 'a1000000-0000-4000-8000-000000000000' and e.status = 'approved' and e.export_id is null
    and e.source = 'foreman' and e.work_date < p.current_start
  order by e.work_date, e.id limit 1
)
insert into public.hours_audit_log (tenant_id, entry_id, member_id, project_id, work_date, hours, action, reason, by_user_id, at)
select e.tenant_id, e.id, e.member_id, e.project_id, e.work_date, coalesce(h.hours_then, e.hours), h.action, h.reason,
  'a0000000-0000-4000-8000-000000000001', e.approved_at + h.after
from public.time_entries e
join reopened r on r.id = e.id
cross join (values
  ('reopen', 'Foreman typed 10 instead of 8; checked with the crew.', interval '2 hours', 10.00),
  ('approve', null, interval '3 hours', null)
) h (action, reason, after, hours_then);

-- Clock-ins of the last eight weeks: an in and an out for each line that
-- came from the phone, near the site, in the company's local time.
create temporary table demo_punch_days on commit drop as
select e.id as entry_id, e.tenant_id, e.project_id, e.member_id, e.work_date, e.hours, e.status,
  ((e.work_date + time '06:45' + interval '1 minute' * floor(random() * 35)) at time zone t.time_zone) as in_at,
  s.lat, s.lng, s.id as site_id,
  case
    when random() >= 0.06 then null
    else (array['no_out', 'site_outside', 'site_outside', 'double_in', 'site_no_location', 'out_without_in',
      'device_clock', 'site_no_tag', 'site_mocked'])[1 + floor(random() * 9)::int]
  end as problem,
  random() < 0.05 as by_foreman,
  random() < 0.3 as tapped
from public.time_entries e
join public.tenants t on t.id = e.tenant_id
join public.project_sites s on s.project_id = e.project_id
where e.source = 'field' and e.work_date >= current_date - 56;

-- A site without a map point cannot check anyone.
update demo_punch_days set problem = 'site_no_location_set' where lat is null;

insert into public.time_punches (tenant_id, project_id, subject_member_id, kind, punched_at, work_date, by_foreman,
  by_member_id, problems, site_check_status, site_distance_m, lat, lng, received_at)
select d.tenant_id, d.project_id, d.member_id, k.kind, k.at, d.work_date, d.by_foreman,
  case when d.by_foreman then (select c.member_id from public.project_assignments c join public.memberships m on m.id = c.member_id
    where c.project_id = d.project_id and m.role = 'foreman' limit 1) end,
  k.problems,
  case
    when d.problem in ('site_outside', 'site_no_location', 'site_no_tag', 'site_mocked', 'site_no_location_set') then 'not_verified'
    when d.tapped then 'verified_tag'
    else 'verified_gps'
  end,
  case
    when d.problem = 'site_outside' then 300 + floor(random() * 4000)::integer
    when d.lat is not null and d.problem is distinct from 'site_no_location' then floor(random() * 60)::integer
  end,
  case when d.problem is distinct from 'site_no_location' then round((d.lat + (random() - 0.5) * 0.0008)::numeric, 6) end,
  case when d.problem is distinct from 'site_no_location' then round((d.lng + (random() - 0.5) * 0.0008)::numeric, 6) end,
  k.at + interval '1 minute' * (1 + floor(random() * 20))
from demo_punch_days d
cross join lateral (values
  ('in', d.in_at,
    case when d.problem in ('no_out', 'double_in', 'out_without_in', 'device_clock') then array[d.problem]
      when d.problem like 'site%' then array[d.problem] else '{}' end),
  ('in', d.in_at + interval '4 minutes', case when d.problem = 'double_in' then array['double_in'] else '{}' end),
  ('out', d.in_at + interval '30 minutes' + d.hours * interval '1 hour',
    case when d.problem = 'out_without_in' then array['out_without_in'] else '{}' end)
) k (kind, at, problems)
where (k.kind = 'in' and k.at = d.in_at and d.problem is distinct from 'out_without_in')
  or (k.kind = 'in' and k.at <> d.in_at and d.problem = 'double_in')
  or (k.kind = 'out' and d.problem is distinct from 'no_out');

-- The office typed the right hours for the problems of finished periods;
-- in the running period a missing clock-out is still not counted.
update public.time_entries e set source = 'office', status = 'approved',
  approved_by = coalesce(e.approved_by, 'a0000000-0000-4000-8000-000000000002'),
  approved_at = coalesce(e.approved_at, d.work_date + interval '1 day 9 hours')
from demo_punch_days d join demo_periods p on p.tenant_id = d.tenant_id
where e.id = d.entry_id and d.problem is not null and d.work_date < p.current_start;

delete from public.time_entries e
using demo_punch_days d, demo_periods p
where e.id = d.entry_id and p.tenant_id = d.tenant_id and d.problem = 'no_out' and d.work_date >= p.current_start
  and e.status = 'entered';

-- Tag taps of the clock-ins at sites with a working tag.
insert into public.site_tag_taps (tenant_id, tag_id, punch_id, counter, tapped_at)
select tp.tenant_id, tg.id, tp.id, greatest(0, tg.max_counter - row_number() over (partition by tg.id order by tp.punched_at desc)),
  tp.punched_at - interval '5 seconds'
from public.time_punches tp
join demo_punch_days d on d.member_id = tp.subject_member_id and d.work_date = tp.work_date and d.project_id = tp.project_id
join lateral (
  select t.id, t.max_counter from public.site_tags t
  where t.project_site_id = d.site_id and t.status = 'active' order by t.created_at limit 1
) tg on true
where d.tapped and d.problem is null;

-- The office's work through the functions its pages call. A line of an
-- exported period found wrong after payroll had the file: reopened, fixed
-- and exported again, as a correction that carries the whole period.
select set_config('request.jwt.claims',
  '{"sub": "a0000000-0000-4000-8000-000000000002", "role": "authenticated"}', true);
create temporary table demo_fix on commit drop as
select e.id, e.member_id, e.project_id, e.work_date, x.period_start
from public.time_entries e
join public.time_exports x on x.id = e.export_id
join demo_periods p on p.tenant_id = e.tenant_id
where e.tenant_id = 'a1000000-0000-4000-8000-000000000000' and e.hours = 8
  and x.period_start = p.current_start - 3 * p.period_days
order by e.work_date, e.id
limit 1;
select public.hours_reopen('a1000000-0000-4000-8000-000000000000', array(select id from demo_fix),
  'Stayed an hour to close up the roof before the rain; the foreman''s sheet says 9 h.');
select public.hours_save('a1000000-0000-4000-8000-000000000000', jsonb_build_array(jsonb_build_object(
  'member_id', f.member_id, 'project_id', f.project_id, 'work_date', f.work_date, 'hours', 9,
  'note', 'Closed up the roof before the rain')))
from demo_fix f;
select public.hours_export('a1000000-0000-4000-8000-000000000000', f.period_start) from demo_fix f;

-- A clock-in of this period outside the site, whose hours the office knows
-- are right (the worker was at the supplier's yard for the site).
select public.hours_clock_in_right('a1000000-0000-4000-8000-000000000000', tp.id, true)
from public.time_punches tp
join demo_periods p on p.tenant_id = tp.tenant_id
where tp.tenant_id = 'a1000000-0000-4000-8000-000000000000' and 'site_outside' = any (tp.problems)
  and tp.work_date >= p.current_start
order by tp.punched_at
limit 1;
select set_config('request.jwt.claims', '', true);

commit;
