-- The demo companies' crews: the rest of Alder Ridge Builders' fifteen people
-- (two more foremen, nine crew and one who left), Birchwood Contracting's
-- three, their pay rates, the labour burden and the hours settings.
-- Everything is fake. The crews sign in with the same seed password.
--
-- Ids continue the readable scheme of 10_demo_companies.sql: users a0…,
-- memberships a2…, workers a6…, profiles a7…, numbered from 06.
--
-- Loading the demo twice is harmless: every demo file stops when its rows
-- are already there.

select exists (select 1 from public.memberships where id = 'a2000000-0000-4000-8000-000000000006') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo crews are already loaded.'
\quit
\endif

begin;

create temporary table demo_people (
  n integer primary key,
  tenant char(1) not null,
  display_name text not null,
  email text not null,
  role text not null,
  status text not null,
  trade text,
  phone text,
  rate_cents bigint,
  code text
) on commit drop;

insert into demo_people values
  (6, 'a', 'Raj Sandhu', 'raj.sandhu@example.test', 'foreman', 'active', 'Framer', '+16045550106', 4250, '100106'),
  (7, 'a', 'Kate Morrison', 'kate.morrison@example.test', 'foreman', 'active', 'Carpenter', '+16045550107', 4100, '100107'),
  (8, 'a', 'Liam Nguyen', 'liam.nguyen@example.test', 'worker', 'active', 'Framer', '+16045550108', 3400, '100108'),
  (9, 'a', 'Ava Thompson', 'ava.thompson@example.test', 'worker', 'active', 'Carpenter', '+16045550109', 3600, '100109'),
  (10, 'a', 'Daniel Kowalski', 'daniel.kowalski@example.test', 'worker', 'active', 'Labourer', '+16045550110', 2600, '100110'),
  (11, 'a', 'Priya Gill', 'priya.gill@example.test', 'worker', 'active', 'Apprentice carpenter', '+16045550111', 2450, '100111'),
  (12, 'a', 'Mateo Alvarez', 'mateo.alvarez@example.test', 'worker', 'active', 'Framer', '+16045550112', 3350, '100112'),
  (13, 'a', 'Noah Campbell', 'noah.campbell@example.test', 'worker', 'active', 'Concrete finisher', '+16045550113', 3500, null),
  (14, 'a', 'Jin Park', 'jin.park@example.test', 'worker', 'active', 'Labourer', '+16045550114', 2550, '100114'),
  (15, 'a', 'Ella Fraser', 'ella.fraser@example.test', 'worker', 'active', 'Labourer', null, 2500, '100115'),
  (16, 'a', 'Tom Bergstrom', 'tom.bergstrom@example.test', 'worker', 'removed', 'Framer', '+16045550116', 3300, '100116'),
  (3, 'b', 'Sam Reid', 'sam.reid@example.test', 'foreman', 'active', 'Carpenter', '+12505550112', 3900, '200003'),
  (4, 'b', 'Lena Ortiz', 'lena.ortiz@example.test', 'worker', 'active', 'Carpenter', '+12505550113', 3200, '200004'),
  (5, 'b', 'Cody Blake', 'cody.blake@example.test', 'worker', 'active', 'Labourer', null, 2500, '200005');

create temporary table demo_ids on commit drop as
select p.*,
  (p.tenant || '0000000-0000-4000-8000-' || lpad(p.n::text, 12, '0'))::uuid as user_id,
  (p.tenant || '1000000-0000-4000-8000-000000000000')::uuid as tenant_id,
  (p.tenant || '2000000-0000-4000-8000-' || lpad(p.n::text, 12, '0'))::uuid as member_id,
  (p.tenant || '6000000-0000-4000-8000-' || lpad(p.n::text, 12, '0'))::uuid as worker_id,
  (p.tenant || '7000000-0000-4000-8000-' || lpad(p.n::text, 12, '0'))::uuid as profile_id
from demo_people p;

-- One hash for every crew account: bcrypt on fourteen accounts would cost
-- the load a noticeable pause for nothing.
insert into auth.users (id, email, encrypted_password, created_at)
select d.user_id, d.email, h.hash, current_date - 760 + d.n * 7
from demo_ids d, (select extensions.crypt(:'seed_password', extensions.gen_salt('bf')) as hash) h;

insert into public.workers (id, tenant_id, trade)
select worker_id, tenant_id, trade from demo_ids;

insert into public.memberships (id, tenant_id, user_id, role, status, inactive_since, worker_id, created_at)
select member_id, tenant_id, user_id, role, status,
  case when status = 'removed' then (current_date - 95)::timestamptz + interval '16 hours' end,
  worker_id, current_date - 760 + n * 7
from demo_ids;

insert into public.profiles (id, tenant_id, member_id, user_id, display_name, phone)
select profile_id, tenant_id, member_id, user_id, display_name, phone from demo_ids;

-- Pay: every crew member's starting rate two years ago and this year's raise;
-- the two seeded crew of company A get theirs too.
insert into public.member_pay_rates (tenant_id, member_id, effective_from, rate_cents, note)
select tenant_id, member_id, current_date - 760, round(rate_cents * 0.96 / 25) * 25, 'Starting rate'
from demo_ids
union all
select tenant_id, member_id, date_trunc('year', current_date)::date, rate_cents, 'Annual raise'
from demo_ids where status = 'active'
union all
select 'a1000000-0000-4000-8000-000000000000', m, current_date - 760, r * 96 / 100, 'Starting rate'
from (values ('a2000000-0000-4000-8000-000000000003'::uuid, 4000), ('a2000000-0000-4000-8000-000000000004'::uuid, 2800)) v (m, r)
union all
select 'a1000000-0000-4000-8000-000000000000', m, date_trunc('year', current_date)::date, r, 'Annual raise'
from (values ('a2000000-0000-4000-8000-000000000003'::uuid, 4000), ('a2000000-0000-4000-8000-000000000004'::uuid, 2800)) v (m, r);

insert into public.labour_burden_rates (tenant_id, effective_from, burden_bp) values
  ('a1000000-0000-4000-8000-000000000000', current_date - 760, 1850),
  ('a1000000-0000-4000-8000-000000000000', date_trunc('year', current_date)::date, 1975),
  ('b1000000-0000-4000-8000-000000000000', current_date - 400, 1700);

-- Hours: two-week pay periods starting on a Sunday, BC overtime; A sends
-- its hours to PaymentEvolution.
insert into public.hours_settings (tenant_id, period_type, anchor_date, overtime_rule, payroll_format) values
  ('a1000000-0000-4000-8000-000000000000', 'biweekly', '2026-01-04', 'bc', 'paymentevolution'),
  ('b1000000-0000-4000-8000-000000000000', 'weekly', '2026-01-04', 'bc', null);

-- Employee IDs are A's PaymentEvolution employee numbers (six digits, which
-- are ADP file numbers too); Noah Campbell's is not typed in yet.
insert into public.hours_people (tenant_id, member_id, employee_code)
select tenant_id, member_id, code from demo_ids where code is not null
union all
select 'a1000000-0000-4000-8000-000000000000', m, c
from (values ('a2000000-0000-4000-8000-000000000003'::uuid, '100103'), ('a2000000-0000-4000-8000-000000000004'::uuid, '100104')) v (m, c);

commit;
