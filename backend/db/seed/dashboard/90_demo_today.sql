-- Alder Ridge Builders' working day today, so the dashboard shows a live
-- morning whatever day the demo is loaded: the crews clocked in on their
-- running projects, one has already left, one clock-in missed its site tag,
-- the FLHAs came in on every staffed project but one, and a telehandler
-- check arrived a few minutes ago with its photo still on the way.
--
-- The same file tops up the demo when `./gx run` starts on a later day: it
-- does nothing when the company's day already has clock-ins, and nothing in
-- a database without the demo crews, so it never touches a real company.

select exists (select 1 from public.memberships where id = 'a2000000-0000-4000-8000-000000000006') as demo_company,
  exists (select 1 from public.time_punches p join public.tenants t on t.id = p.tenant_id
    where p.tenant_id = 'a1000000-0000-4000-8000-000000000000'
      and p.work_date = (now() at time zone t.time_zone)::date) as day_loaded \gset
\if :day_loaded
\echo 'The demo company''s day is already there.'
\quit
\endif
\if :demo_company
\else
\quit
\endif

begin;
select setseed(0.90);

create temporary table demo_day on commit drop as
select t.id as tenant_id, t.time_zone, (now() at time zone t.time_zone)::date as today,
  ((now() at time zone t.time_zone)::date::timestamp at time zone t.time_zone) as day_start
from public.tenants t
where t.id = 'a1000000-0000-4000-8000-000000000000';

-- Who works where: each foreman and worker on the project of their latest
-- hours line when it is running, else on one of their running projects.
create temporary table demo_on_site on commit drop as
select distinct on (m.id) m.id as member_id, m.user_id, m.role, a.project_id, s.lat, s.lng,
  floor(random() * 35)::integer as late_by
from public.memberships m
join public.project_assignments a on a.tenant_id = m.tenant_id and a.member_id = m.id
join public.projects p on p.id = a.project_id and p.status = 'active' and not p.on_hold
join public.project_sites s on s.project_id = p.id and s.lat is not null
cross join demo_day d
where m.tenant_id = d.tenant_id and m.status = 'active' and m.role in ('foreman', 'worker')
order by m.id,
  a.project_id is not distinct from (select e.project_id from public.time_entries e
    where e.member_id = m.id and e.work_date < d.today order by e.work_date desc limit 1) desc,
  md5(m.id::text || d.today::text || a.project_id::text);

-- Clock-ins from 06:40 on; loaded before the crews start, the morning moves
-- up to the last minutes so that nothing is in the future.
alter table demo_on_site add column in_at timestamptz, add column out_at timestamptz, add column problem text;
update demo_on_site o set in_at = greatest(d.day_start + interval '1 minute' * (1 + o.late_by % 5),
  least(d.day_start + interval '6 hours 40 minutes' + interval '1 minute' * o.late_by,
    now() - interval '1 minute' * (8 + o.late_by)))
from demo_day d;

-- One worker went home at noon (or a few minutes ago, early in the day).
update demo_on_site o set out_at = x.out_at
from (
  select member_id, least(in_at + interval '4 hours 50 minutes', now() - interval '12 minutes') as out_at
  from demo_on_site, demo_day d
  where role = 'worker'
  order by md5(member_id::text || d.today::text)
  limit 1
) x
where o.member_id = x.member_id and x.out_at >= o.in_at + interval '30 minutes';

-- One clock-in without the site tag's tap, away from the duplex the tests use.
update demo_on_site o set problem = 'site_no_tag'
from (
  select member_id from demo_on_site, demo_day d
  where out_at is null and project_id <> 'a3000000-0000-4000-8000-000000000001'
  order by md5(d.today::text || member_id::text)
  limit 1
) x
where o.member_id = x.member_id;

insert into public.time_punches (tenant_id, project_id, subject_member_id, kind, punched_at, work_date, by_foreman,
  problems, site_check_status, site_distance_m, lat, lng, received_at)
select d.tenant_id, o.project_id, o.member_id, k.kind, k.at, d.today, false,
  case when k.kind = 'in' and o.problem is not null then array[o.problem] else '{}' end,
  case when k.kind = 'in' and o.problem is not null then 'not_verified' else 'verified_gps' end,
  floor(random() * 60)::integer,
  round((o.lat + (random() - 0.5) * 0.0008)::numeric, 6), round((o.lng + (random() - 0.5) * 0.0008)::numeric, 6),
  least(now(), k.at + interval '1 minute' * (1 + floor(random() * 3)))
from demo_on_site o
cross join demo_day d
cross join lateral (values ('in', o.in_at), ('out', o.out_at)) k (kind, at)
where k.at is not null;

-- The FLHA of each staffed project that has none yet today, filed by its
-- foreman on site (else a worker there) soon after the first clock-in; one
-- staffed project is left without.
create temporary table demo_flha on commit drop as
select gen_random_uuid() as id, s.project_id, s.first_in,
  (select o.member_id from demo_on_site o where o.project_id = s.project_id
    order by o.role = 'foreman' desc, o.member_id limit 1) as member_id,
  row_number() over (order by md5(s.project_id::text || d.today::text)) as n,
  count(*) over () as staffed
from (select project_id, min(in_at) as first_in from demo_on_site group by project_id) s
cross join demo_day d
where not exists (select 1 from public.field_records r where r.tenant_id = d.tenant_id and r.project_id = s.project_id
  and r.record_type = 'flha' and r.received_at >= d.day_start);
delete from demo_flha where n = staffed and (select count(distinct project_id) from demo_on_site) > 1;

insert into public.field_records (id, tenant_id, project_id, record_type, received_at, author_id, author_member_id,
  schema_version, payload, status, submission_hash, created_at_device, device_time_verified, time_zone)
select f.id, d.tenant_id, f.project_id, 'flha', x.received_at, m.user_id, f.member_id, 2,
  jsonb_build_object(
    'task', (array['Framing exterior walls', 'Setting floor joists', 'Sheathing the roof', 'Installing windows',
      'Stripping forms', 'Backfill and cleanup', 'Interior trim', 'Building stairs'])[1 + floor(random() * 8)::int],
    'hazards', (array['["Fall from height", "Nail gun"]', '["Overhead work", "Dust"]', '["Lifting", "Slips and trips"]',
      '["Power tools", "Noise"]'])[1 + floor(random() * 4)::int]::jsonb,
    'ppe', '["Hard hat", "Safety glasses", "Boots", "Gloves"]'::jsonb,
    'controls', 'Guardrails up before work, harness on the roof, cords off the walkway.',
    'signature', jsonb_build_object('name', p.display_name, 'kind', 'typed')),
  'complete', encode(extensions.digest(f.id::text, 'sha256'), 'hex'), x.received_at - interval '2 minutes', true,
  d.time_zone
from demo_flha f
cross join demo_day d
join public.memberships m on m.id = f.member_id
join public.profiles p on p.member_id = f.member_id
cross join lateral (select least(now(), greatest(f.first_in + interval '1 minute',
  least(f.first_in + interval '1 minute' * (18 + floor(random() * 12)), now() - interval '2 minutes'))) as received_at) x;

-- A telehandler check that came in a few minutes ago; its photo is still on
-- its way from the phone, so the form waits for it.
create temporary table demo_check on commit drop as
select gen_random_uuid() as id, gen_random_uuid() as photo_id, f.project_id, f.member_id,
  now() - interval '4 minutes' as received_at
from demo_flha f
order by f.n
limit 1;

insert into public.field_records (id, tenant_id, project_id, record_type, received_at, author_id, author_member_id,
  schema_version, template_id, template_version, template_current, payload, status, submission_hash,
  created_at_device, device_time_verified, time_zone)
select c.id, d.tenant_id, c.project_id, 'inspection', c.received_at, m.user_id, c.member_id, 1, t.id, t.version,
  t.id is not null,
  jsonb_build_object('equipment_type', 'Telehandler', 'equipment_id', 'TH-03', 'overall_pass', true, 'notes', '',
    'items', jsonb_build_array(
      jsonb_build_object('label', 'Tires and wheels', 'pass', true, 'note', ''),
      jsonb_build_object('label', 'Hydraulic leaks', 'pass', true, 'note', ''),
      jsonb_build_object('label', 'Horn and lights', 'pass', true, 'note', ''),
      jsonb_build_object('label', 'Seat belt', 'pass', true, 'note', ''),
      jsonb_build_object('label', 'Forks and carriage', 'pass', true, 'note', 'Photo of the new fork tag')),
    'signature', jsonb_build_object('name', p.display_name, 'kind', 'typed')),
  'pending', encode(extensions.digest(c.id::text, 'sha256'), 'hex'), c.received_at - interval '1 minute', true,
  d.time_zone
from demo_check c
cross join demo_day d
join public.memberships m on m.id = c.member_id
join public.profiles p on p.member_id = c.member_id
left join public.library_templates t on t.tenant_id = d.tenant_id and t.template_key = 'inspection-forklift'
  and t.is_current;

insert into public.field_attachments (id, tenant_id, op_id, author_id, state, mime, storage_path, size_bytes, sha256,
  created_at)
select c.photo_id, d.tenant_id, c.id, m.user_id, 'pending', 'image/jpeg',
  d.tenant_id || '/' || c.id || '/' || c.photo_id, 1620000, encode(extensions.digest(c.photo_id::text, 'sha256'), 'hex'),
  c.received_at
from demo_check c
cross join demo_day d
join public.memberships m on m.id = c.member_id;

commit;
