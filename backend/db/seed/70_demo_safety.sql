-- The demo field safety: the forms the crews sent from their phones with
-- photos, the office's reviews, a held form of each kind (waiting, accepted,
-- rejected and sent again), and the morning reminder's time. The photos'
-- files are drawn by seed/safety/field_photos.sh when the database is made,
-- into the storage folder of its server. The safety library and the sign-offs
-- are in library/76_demo_library.sql and library/77_demo_signoffs.sql; the
-- site notices, who read them and the crews' alerts in
-- notices/79_demo_notices.sql.

select exists (select 1 from public.safety_settings
  where tenant_id = 'a1000000-0000-4000-8000-000000000000') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo safety records are already loaded.'
\quit
\endif

begin;
select setseed(0.70);

insert into public.safety_settings (tenant_id, morning_time) values
  ('a1000000-0000-4000-8000-000000000000', '06:45'),
  ('b1000000-0000-4000-8000-000000000000', '07:15');

-- A signature as the phone's signature pad draws it: the name as a run of
-- curves, a flourish and an underline, each an SVG path in a 320 × 110 box.
-- The shape comes from the name and the day, so each one looks its own and
-- every load draws the same.
create function pg_temp.drawn_signature(p_name text, p_day text) returns jsonb
language sql immutable
as $$
  select jsonb_build_object('name', p_name, 'kind', 'drawn', 'width', 320, 'height', 110,
    'strokes', jsonb_build_array(
      'M18 ' || (50 + get_byte(h, 0) % 30) || (select string_agg(format(' C%s %s %s %s %s %s',
          k * 38 - 8, 20 + get_byte(h, k) % 30, k * 38 + 6, 70 + get_byte(h, k + 8) % 30,
          k * 38 + 18, 45 + get_byte(h, k + 16) % 25), '' order by k) from generate_series(1, 6) k),
      format('M%s %s Q90 95 %s 30', 60 + get_byte(h, 30) % 40, 20 + get_byte(h, 31) % 15, 130 + get_byte(h, 29) % 50),
      format('M30 %s L%s %s', 92 + get_byte(h, 28) % 6, 250 + get_byte(h, 27) % 50, 88 + get_byte(h, 26) % 8)))
  from (select decode(md5(p_name || p_day), 'hex') || decode(md5(p_day || p_name), 'hex') as h) b
$$;

-- Most people sign on the screen; some phones send the typed name.
create function pg_temp.signature(p_name text, p_day text) returns jsonb
language sql immutable
as $$
  select case when get_byte(decode(md5('typed ' || p_name || p_day), 'hex'), 0) < 200
    then pg_temp.drawn_signature(p_name, p_day)
    else jsonb_build_object('name', p_name, 'kind', 'typed') end
$$;

-- Forms from the phones. Every running crew files an FLHA each working day
-- of the last eight weeks (and on a sample of older days), a toolbox talk
-- on Mondays and a telehandler check on the shop job; incidents are rare.
create temporary table demo_forms on commit drop as
with days as (
  select distinct e.tenant_id, e.project_id, e.work_date
  from public.time_entries e
  where e.tenant_id = 'a1000000-0000-4000-8000-000000000000'
    and (e.work_date >= current_date - 56 or extract(day from e.work_date)::integer % 6 = 0)
    and extract(dow from e.work_date) between 1 and 5
),
lead_hand as (
  -- The foreman of the crew files the forms; without one, a worker of that day.
  select d.*, coalesce(
    (select a.member_id from public.project_assignments a join public.memberships m on m.id = a.member_id
      where a.project_id = d.project_id and m.role = 'foreman' order by a.member_id limit 1),
    (select e.member_id from public.time_entries e where e.project_id = d.project_id and e.work_date = d.work_date
      order by e.member_id limit 1)) as member_id
  from days d
)
select gen_random_uuid() as id, h.tenant_id, h.project_id, h.member_id, h.work_date, f.kind
from lead_hand h
cross join lateral (
  select 'flha' as kind
  union all select 'toolbox' where extract(dow from h.work_date) = 1
  union all select 'inspection' where h.project_id = 'a3000000-0000-4000-8000-000000000011'
    and extract(dow from h.work_date) in (1, 3)
) f;

insert into demo_forms
select gen_random_uuid(), 'a1000000-0000-4000-8000-000000000000', i.project_id, i.member_id, current_date - i.age, 'incident'
from (values
  ('a3000000-0000-4000-8000-000000000004'::uuid, 'a2000000-0000-4000-8000-000000000006'::uuid, 640),
  ('a3000000-0000-4000-8000-000000000005', 'a2000000-0000-4000-8000-000000000007', 520),
  ('a3000000-0000-4000-8000-000000000008', 'a2000000-0000-4000-8000-000000000006', 260),
  ('a3000000-0000-4000-8000-000000000008', 'a2000000-0000-4000-8000-000000000006', 150),
  ('a3000000-0000-4000-8000-000000000009', 'a2000000-0000-4000-8000-000000000006', 44),
  ('a3000000-0000-4000-8000-000000000010', 'a2000000-0000-4000-8000-000000000007', 12),
  ('a3000000-0000-4000-8000-000000000001', 'a2000000-0000-4000-8000-000000000003', 2)
) i (project_id, member_id, age);

insert into public.field_records (id, tenant_id, project_id, record_type, received_at, author_id, author_member_id,
  schema_version, template_id, template_version, template_current, payload, status, submission_hash, created_at_device,
  device_time_verified, time_zone)
select f.id, f.tenant_id, f.project_id, f.kind, x.made + interval '1 minute' * (1 + floor(random() * 30)),
  m.user_id, f.member_id, case when f.kind = 'flha' then 2 else 1 end, t.id, t.version, coalesce(t.is_current, true),
  case f.kind
    when 'flha' then jsonb_build_object(
      'task', (array['Framing exterior walls', 'Setting floor joists', 'Sheathing the roof', 'Installing windows',
        'Stripping forms', 'Backfill and cleanup', 'Interior trim', 'Building stairs'])[1 + floor(random() * 8)::int],
      'hazards', (array['["Fall from height", "Nail gun"]', '["Overhead work", "Dust"]', '["Lifting", "Slips and trips"]',
        '["Power tools", "Noise"]'])[1 + floor(random() * 4)::int]::jsonb,
      'ppe', '["Hard hat", "Safety glasses", "Boots", "Gloves"]'::jsonb,
      'controls', 'Guardrails up before work, harness on the roof, cords off the walkway.',
      'signature', pg_temp.signature(p.display_name, f.work_date::text || f.kind))
    when 'toolbox' then jsonb_build_object(
      'notes', (array['Talked it through at the trailer before the start.',
        'Read it out at the gang box; two questions about the new hires, answered.',
        'Short talk before the pour; everyone signed on Raj''s phone.'])[1 + extract(week from f.work_date)::int % 3],
      -- Everyone who worked on the project that day signs on the foreman's phone.
      'attendees', (select jsonb_agg(jsonb_build_object('member_id', e.member_id,
          'signature', pg_temp.signature(ap.display_name, f.work_date::text)) order by ap.display_name)
        from (select distinct w.member_id from public.time_entries w
          where w.project_id = f.project_id and w.work_date = f.work_date) e
        join public.profiles ap on ap.member_id = e.member_id))
    when 'inspection' then jsonb_build_object('equipment_type', 'Telehandler', 'equipment_id', 'TH-0' || (2 + floor(random() * 2)::int),
      'overall_pass', r.fail is false, 'notes', case when r.fail then 'Hydraulic leak at the boom cylinder: tagged out.' else '' end,
      'items', jsonb_build_array(
        jsonb_build_object('label', 'Tires and wheels', 'pass', true, 'note', ''),
        jsonb_build_object('label', 'Hydraulic leaks', 'pass', r.fail is false, 'note', case when r.fail then 'Boom cylinder weeping' else '' end),
        jsonb_build_object('label', 'Horn and lights', 'pass', true, 'note', ''),
        jsonb_build_object('label', 'Seat belt', 'pass', true, 'note', ''),
        jsonb_build_object('label', 'Forks and carriage', 'pass', true, 'note', '')),
      'signature', pg_temp.signature(p.display_name, f.work_date::text || f.kind))
    else jsonb_build_object(
      'kind', case when f.work_date in (current_date - 640, current_date - 260, current_date - 12) then 'incident' else 'near_miss' end,
      'happened_at', x.made - interval '40 minutes',
      'where_on_site', (array['North wall, second floor', 'Driveway by the bin', 'Stairwell', 'Roof, east side'])[1 + floor(random() * 4)::int],
      'what_happened', case when f.work_date in (current_date - 640, current_date - 260, current_date - 12)
        then 'Worker cut his hand on a sheet of metal flashing while carrying it.'
        else 'A bundle of studs slid off the forks while unloading; nobody was under it.' end,
      'injury', f.work_date in (current_date - 640, current_date - 260, current_date - 12),
      'injury_details', case when f.work_date in (current_date - 640, current_date - 260, current_date - 12)
        then 'Cut on the left palm, first aid on site, back to work.' else '' end,
      'people_involved', 'One crew member', 'witnesses', p.display_name,
      'immediate_action', 'Area closed off, talked it over with the crew, changed how we carry it.',
      'signature', pg_temp.signature(p.display_name, f.work_date::text || f.kind))
  end,
  'complete', encode(extensions.digest(f.id::text, 'sha256'), 'hex'), x.made,
  random() > 0.02, 'America/Vancouver'
from demo_forms f
join public.memberships m on m.id = f.member_id
join public.profiles p on p.member_id = f.member_id
cross join lateral (select ((f.work_date + time '07:10' + interval '1 minute' * floor(random() * 25))
  at time zone 'America/Vancouver') as made, random() < 0.15 as fail0) x0
cross join lateral (select x0.made) x
cross join lateral (select f.kind = 'inspection' and x0.fail0 as fail) r
left join lateral (
  select lt.id, lt.version, lt.is_current from public.library_templates lt
  where lt.tenant_id = f.tenant_id and f.kind in ('toolbox', 'inspection')
    and lt.template_key = case when f.kind = 'inspection' then 'inspection-forklift'
      else (array['toolbox-ladders', 'toolbox-heat-stress', 'toolbox-silica'])[1 + extract(week from f.work_date)::int % 3] end
    and lt.created_at <= x0.made
  order by lt.version desc limit 1
) t on true;

-- Photos: incidents two or three, failed inspections one, some FLHAs one.
insert into public.field_attachments (id, tenant_id, op_id, author_id, state, mime, storage_path, size_bytes, created_at,
  finalized_at)
select a.id, r.tenant_id, r.id, r.author_id, case when r.received_at > now() - interval '1 hour' then 'pending' else 'complete' end,
  'image/jpeg', r.tenant_id || '/' || r.id || '/' || a.id, 180000 + floor(random() * 2400000)::bigint,
  r.received_at + interval '20 seconds' * a.photo, r.received_at + interval '50 seconds' * a.photo
from public.field_records r
cross join lateral generate_series(1, case r.record_type when 'incident' then 3
  when 'inspection' then case when r.payload ->> 'overall_pass' = 'false' then 1 else 0 end
  else case when random() < 0.1 then 1 else 0 end end) k
cross join lateral (select gen_random_uuid() as id, k as photo) a -- a new id per photo
where r.tenant_id = 'a1000000-0000-4000-8000-000000000000' and k.k > 0;

insert into storage.objects (bucket_id, name, owner, content_type, size, created_at, updated_at)
select 'field', storage_path, author_id, mime, size_bytes, created_at, created_at
from public.field_attachments where state = 'complete';

-- The office reviews the forms within a few days; the last week's are
-- still waiting, and so is one incident.
insert into public.field_reviews (tenant_id, op_id, note, reviewed_by, reviewer_member_id, reviewed_at)
select r.tenant_id, r.id,
  case r.record_type when 'incident' then case when r.payload ->> 'injury' = 'true'
      then 'Talked with the crew; carry flashing with gloves from now on. First aid kit restocked.'
      else 'Went over the unloading with the crew: nobody under a load, tag line on bundles.' end
    when 'inspection' then case when r.payload ->> 'overall_pass' = 'false' then 'Called the rental company; unit swapped.' end
    when 'toolbox' then case when extract(day from r.received_at)::integer % 5 = 0
      then 'Good turnout. Repeat this one for the two new hires next week.' end
    when 'flha' then case when extract(day from r.received_at)::integer % 9 = 0
      then 'Hazards match the task; guardrail controls checked on the walk-through.' end
  end,
  'a0000000-0000-4000-8000-000000000002', 'a2000000-0000-4000-8000-000000000002',
  r.received_at + interval '1 day' * (1 + floor(random() * 3))
from public.field_records r
where r.tenant_id = 'a1000000-0000-4000-8000-000000000000' and r.record_type in ('flha', 'toolbox', 'incident', 'inspection')
  and r.received_at < current_date - 7
  and not (r.record_type = 'incident' and r.received_at > current_date - 20);

-- Held forms: one waiting for the office (the phone's clock was far off),
-- one accepted (it became a record under the same id), one rejected and its
-- corrected copy received.
create temporary table demo_held (id uuid, status text, reason text, age integer, note text) on commit drop;
insert into demo_held values
  (gen_random_uuid(), 'pending', 'Phone clock 3 h behind the server; the form''s time could not be checked.', 1, null),
  (gen_random_uuid(), 'accepted', 'Sent from a phone that was signed out of the company.', 30, 'Checked with Raj: his form.'),
  (gen_random_uuid(), 'rejected', 'The project on the form is closed.', 20, 'Wrong project picked; please send it again on Willoughby.');

insert into public.field_quarantine (id, tenant_id, author_id, project_id, envelope, reason, created_at_device, received_at,
  submission_hash, review_status, review_note, reviewed_by, reviewed_at)
select h.id, 'a1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-000000000006',
  case h.status when 'rejected' then 'a3000000-0000-4000-8000-000000000008'::uuid else 'a3000000-0000-4000-8000-000000000009' end,
  jsonb_build_object('op_id', h.id, 'record_type', 'flha', 'schema_version', 2,
    'payload', jsonb_build_object('task', 'Setting roof trusses', 'hazards', jsonb_build_array('Fall from height', 'Crane lifts'),
      'ppe', jsonb_build_array('Hard hat', 'Harness'), 'controls', 'Tag lines, harness tied off.',
      'signature', jsonb_build_object('name', 'Raj Sandhu', 'kind', 'typed')),
    'attachments', jsonb_build_array(jsonb_build_object('id', gen_random_uuid(), 'mime', 'image/jpeg'))),
  h.reason,
  current_date - h.age + time '07:20' - case when h.status = 'pending' then interval '3 hours' else interval '0' end,
  (current_date - h.age + time '07:20') at time zone 'America/Vancouver',
  encode(extensions.digest(h.id::text, 'sha256'), 'hex'), h.status, h.note,
  case when h.status <> 'pending' then 'a0000000-0000-4000-8000-000000000002'::uuid end,
  case when h.status <> 'pending' then (current_date - h.age + 1 + time '09:00') at time zone 'America/Vancouver' end
from demo_held h;

insert into public.field_records (id, tenant_id, project_id, record_type, received_at, author_id, author_member_id,
  schema_version, payload, submission_hash, created_at_device, device_time_verified, time_zone, supersedes_op_id)
select case when q.review_status = 'accepted' then q.id else gen_random_uuid() end, q.tenant_id,
  case when q.review_status = 'accepted' then q.project_id else 'a3000000-0000-4000-8000-000000000009' end,
  'flha', case when q.review_status = 'accepted' then q.reviewed_at else q.reviewed_at + interval '2 hours' end,
  q.author_id, 'a2000000-0000-4000-8000-000000000006', 2, q.envelope -> 'payload',
  encode(extensions.digest(q.id::text || q.review_status, 'sha256'), 'hex'), q.created_at_device, true, 'America/Vancouver',
  case when q.review_status = 'rejected' then q.id end
from public.field_quarantine q
where q.tenant_id = 'a1000000-0000-4000-8000-000000000000' and q.review_status <> 'pending';

insert into public.field_attachments (id, tenant_id, op_id, author_id, state, mime, storage_path, size_bytes, created_at)
select a.id, q.tenant_id, q.id, q.author_id, 'quarantined', 'image/jpeg', q.tenant_id || '/' || q.id || '/' || a.id,
  1450000, q.received_at + interval '30 seconds'
from public.field_quarantine q
cross join lateral (select (q.envelope -> 'attachments' -> 0 ->> 'id')::uuid as id) a
where q.review_status = 'pending';

commit;
