-- Who signed what in Alder Ridge Builders: every foreman and worker signed
-- the orientation and the procedures of their trade as they came out, on
-- their phones. The newest versions are not signed by everyone yet: two of
-- the crew still have orientation version 2, and a labourer who started this
-- week has signed nothing, so his phone stays locked until he signs the
-- orientation. Each sign-off is a form from the phone (a doc_ack record) and
-- its row in member_acks, at the same time and of the same version.

select exists (select 1 from public.memberships where id = 'a2000000-0000-4000-8000-000000000017') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo sign-offs are already loaded.'
\quit
\endif

begin;
select setseed(0.77);

-- The new labourer, on the shop job's crew since Monday's start.
insert into auth.users (id, email, encrypted_password, created_at)
values ('a0000000-0000-4000-8000-000000000017', 'owen.tremblay@example.test',
  extensions.crypt(:'seed_password', extensions.gen_salt('bf')), now() - interval '3 days');
insert into public.workers (id, tenant_id, trade)
values ('a6000000-0000-4000-8000-000000000017', 'a1000000-0000-4000-8000-000000000000', 'Labourer');
insert into public.memberships (id, tenant_id, user_id, role, status, worker_id, created_at)
values ('a2000000-0000-4000-8000-000000000017', 'a1000000-0000-4000-8000-000000000000',
  'a0000000-0000-4000-8000-000000000017', 'worker', 'active', 'a6000000-0000-4000-8000-000000000017',
  now() - interval '3 days');
insert into public.profiles (id, tenant_id, member_id, user_id, display_name, phone)
values ('a7000000-0000-4000-8000-000000000017', 'a1000000-0000-4000-8000-000000000000',
  'a2000000-0000-4000-8000-000000000017', 'a0000000-0000-4000-8000-000000000017', 'Owen Tremblay', '+16045550117');
insert into public.project_assignments (tenant_id, member_id, project_id, created_at)
values ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000017',
  'a3000000-0000-4000-8000-000000000011', now() - interval '3 days');
insert into public.hours_people (tenant_id, member_id, employee_code)
values ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000017', '100117');
insert into public.member_pay_rates (tenant_id, member_id, effective_from, rate_cents, note)
values ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000017', current_date - 3, 2450,
  'Starting rate');

-- The versions nobody has caught up on yet: who still has to sign which.
create temporary table demo_unsigned (member_n integer, template_key text, version integer) on commit drop;
insert into demo_unsigned values
  (13, 'orientation', 3), (14, 'orientation', 3),
  (15, 'swp.fall-protection-over-3-m', 2),
  (12, 'swp.nail-guns-and-framing', 2),
  (14, 'swp.lifting-and-carrying-materials', 1), (15, 'swp.lifting-and-carrying-materials', 1);

-- Everyone signs the version that was current when they started and every
-- version after it, a few days after it came out (or after they started),
-- while they were still with the company. Someone started on their first
-- day of hours, or when they joined, whichever came first.
create temporary table demo_started on commit drop as
select m.id as member_id, least(m.created_at,
  (select min(e.work_date)::timestamptz from public.time_entries e where e.member_id = m.id)) as started
from public.memberships m
where m.tenant_id = 'a1000000-0000-4000-8000-000000000000';

create temporary table demo_acks on commit drop as
select gen_random_uuid() as op_id, s.*
from (
  select m.tenant_id, m.id as member_id, m.user_id, p.display_name, t.id as template_id, t.template_key,
    t.record_type, t.version, m.inactive_since,
    greatest(st.started, t.created_at) + interval '1 day' * (1 + floor(random() * 8)) + interval '1 hour' * floor(random() * 6)
      as signed_at
  from public.memberships m
  join demo_started st on st.member_id = m.id
  join public.profiles p on p.member_id = m.id
  left join public.workers w on w.id = m.worker_id
  join public.library_templates t on t.tenant_id = m.tenant_id and t.record_type in ('orientation', 'swp')
  where m.tenant_id = 'a1000000-0000-4000-8000-000000000000' and m.role in ('foreman', 'worker')
    and m.id <> 'a2000000-0000-4000-8000-000000000017'
    and (t.record_type = 'orientation' or (t.body ->> 'required')::boolean
      or lower(btrim(coalesce(w.trade, ''))) in (select lower(btrim(x)) from jsonb_array_elements_text(t.body -> 'trades') x))
    and not exists (select 1 from public.library_templates n
      where n.tenant_id = t.tenant_id and n.template_key = t.template_key and n.version > t.version
        and n.created_at <= st.started)
    and not exists (select 1 from demo_unsigned u
      where m.id = ('a2000000-0000-4000-8000-' || lpad(u.member_n::text, 12, '0'))::uuid
        and u.template_key = t.template_key and u.version = t.version)
) s
where s.signed_at < now() - interval '1 day' and (s.inactive_since is null or s.signed_at < s.inactive_since);

insert into public.field_records (id, tenant_id, project_id, record_type, received_at, author_id, author_member_id,
  schema_version, template_id, template_version, template_current, payload, status, submission_hash, created_at_device,
  device_time_verified, time_zone, updated_at)
select op_id, tenant_id, null, 'doc_ack', signed_at + interval '2 minutes', user_id, member_id, 1, template_id, version,
  true,
  jsonb_build_object('template_key', template_key, 'read_seconds', 180 + floor(random() * 540)::int,
    'signature', jsonb_build_object('name', display_name, 'kind', 'typed')),
  'complete', encode(extensions.digest(op_id::text, 'sha256'), 'hex'), signed_at, true, 'America/Vancouver',
  -- Unchanged since it arrived, as the forms pages read it.
  signed_at + interval '2 minutes'
from demo_acks;

insert into public.member_acks (tenant_id, member_id, template_key, doc_kind, version, op_id, signed_at)
select tenant_id, member_id, template_key, record_type, version, op_id, signed_at from demo_acks;

commit;
