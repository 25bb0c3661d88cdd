-- What the dashboard points at and the other demo files may not hold: a new
-- crew member nobody has put on a project yet, a bid due this week, a won
-- lead still without its project and a monthly invoicing goal. Each is added
-- only when the demo company has nothing of its kind, so loading twice, or
-- after the other files grow one, adds nothing.

begin;

create temporary table demo_day on commit drop as
select t.id as tenant_id, (now() at time zone t.time_zone)::date as today
from public.tenants t
where t.id = 'a1000000-0000-4000-8000-000000000000'
  and exists (select 1 from public.memberships where id = 'a2000000-0000-4000-8000-000000000006');

-- Hana Sato joined two days ago and is on no project yet.
create temporary table demo_new_crew on commit drop as
select d.tenant_id from demo_day d
where not exists (select 1 from public.memberships m
  where m.tenant_id = d.tenant_id and m.status = 'active' and m.role in ('foreman', 'worker')
    and not exists (select 1 from public.project_assignments a
      join public.projects p on p.id = a.project_id and p.status = 'active'
      where a.member_id = m.id))
  and not exists (select 1 from auth.users where id = 'a0000000-0000-4000-8000-000000000017');

insert into auth.users (id, email, encrypted_password, created_at)
select 'a0000000-0000-4000-8000-000000000017', 'hana.sato@example.test',
  extensions.crypt(:'seed_password', extensions.gen_salt('bf')), now() - interval '2 days'
from demo_new_crew;
insert into public.workers (id, tenant_id, trade)
select 'a6000000-0000-4000-8000-000000000017', tenant_id, 'Labourer' from demo_new_crew;
insert into public.memberships (id, tenant_id, user_id, role, worker_id, created_at)
select 'a2000000-0000-4000-8000-000000000017', tenant_id, 'a0000000-0000-4000-8000-000000000017', 'worker',
  'a6000000-0000-4000-8000-000000000017', now() - interval '2 days'
from demo_new_crew;
insert into public.profiles (id, tenant_id, member_id, user_id, display_name, phone)
select 'a7000000-0000-4000-8000-000000000017', tenant_id, 'a2000000-0000-4000-8000-000000000017',
  'a0000000-0000-4000-8000-000000000017', 'Hana Sato', '+16045550117'
from demo_new_crew;
insert into public.member_pay_rates (tenant_id, member_id, effective_from, rate_cents, note)
select tenant_id, 'a2000000-0000-4000-8000-000000000017', current_date - 2, 2450, 'Starting rate' from demo_new_crew;
insert into public.hours_people (tenant_id, member_id, employee_code)
select tenant_id, 'a2000000-0000-4000-8000-000000000017', 'ARB-117' from demo_new_crew;

-- A quoted job whose bid is due in four days.
insert into public.leads (id, tenant_id, name, status, site_address, job_type, est_sqft, est_value_cents, source,
  bid_due_on, follow_up_on, contact_name, contact_phone, next_action, probability_pct, created_at)
select 'adb00000-0000-4000-8000-000000000001', d.tenant_id, 'Fleetwood laneway house', 'quoted',
  '8842 156 Street, Surrey BC V4N 2M1', 'single_family', 640, 21500000, 'referral', d.today + 4, d.today + 2,
  'Harjit Dhillon', '+16045550181', 'Send the revised framing package', 60, now() - interval '19 days'
from demo_day d
where not exists (select 1 from public.leads l where l.tenant_id = d.tenant_id
  and l.status in ('new', 'contacted', 'quoted') and l.bid_due_on between d.today and d.today + 7)
  and not exists (select 1 from public.leads where id = 'adb00000-0000-4000-8000-000000000001');

-- Won last week; nobody has made its project yet.
insert into public.leads (id, tenant_id, name, status, site_address, job_type, est_sqft, est_value_cents, source,
  contact_name, contact_email, bid_cents, probability_pct, created_at)
select 'adb00000-0000-4000-8000-000000000002', d.tenant_id, 'Queensborough deck and stairs', 'won',
  '312 Ewen Avenue, New Westminster BC V3M 5B2', 'other', 420, 4800000, 'repeat_gc', 'Colleen Fraser',
  'colleen.fraser@example.test', 4650000, 100, now() - interval '33 days'
from demo_day d
where not exists (select 1 from public.leads l where l.tenant_id = d.tenant_id and l.status = 'won'
  and l.project_id is null)
  and not exists (select 1 from public.leads where id = 'adb00000-0000-4000-8000-000000000002');

-- The goal the monthly gauge measures against.
insert into public.billing_settings (tenant_id, monthly_goal_cents)
select tenant_id, 18000000 from demo_day
on conflict (tenant_id) do update set monthly_goal_cents = excluded.monthly_goal_cents
where public.billing_settings.monthly_goal_cents is null;

commit;
