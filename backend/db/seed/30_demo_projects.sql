-- The demo companies' work: customers, projects with their sites (BC
-- addresses with a map point and radius), milestones with budgets, crews,
-- expenses, the jobsite check and site tags. Dated from today, so that two
-- years of work end this week whatever day the demo is loaded.
--
-- Ids continue the readable scheme: projects a3…, sites a4…, customers a5….

select exists (select 1 from public.projects where id = 'a3000000-0000-4000-8000-000000000004') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo projects are already loaded.'
\quit
\endif

begin;
select setseed(0.30);

insert into public.customers (id, tenant_id, name, customer_type, contact_name, contact_phone, contact_email,
  billing_address, address_parts, gst_number, payment_terms_days, created_at)
select ('a5000000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid, 'a1000000-0000-4000-8000-000000000000'::uuid,
  name, kind, contact, phone, email,
  line1 || E'\n' || city || ' BC ' || postal,
  jsonb_build_object('line1', line1, 'line2', '', 'city', city, 'province', 'BC', 'postal_code', postal),
  gst, terms, current_date - 760 + n * 20
from (values
  (3, 'Coastline Homes Ltd', 'developer', 'Marcus Bell', '+16045550131', 'marcus@coastlinehomes.example.test',
    '880 Marine Drive', 'North Vancouver', 'V7P 1R9', '812345678RT0001', 30),
  (4, 'Anita and Raj Patel', 'homeowner', 'Anita Patel', '+16045550132', 'anita.patel@example.test',
    '17120 104 Avenue', 'Surrey', 'V4N 5M2', null, 14),
  (5, 'Summit Ridge Developments', 'developer', 'Claire Dubois', '+16045550133', 'claire@summitridge.example.test',
    '1200 Lougheed Highway', 'Coquitlam', 'V3K 6S4', '823456789RT0001', 45),
  (6, 'Northshore Build Group', 'general_contractor', 'Ben Okafor', '+16045550134', 'ben@northshorebuild.example.test',
    '155 Esplanade West', 'North Vancouver', 'V7M 1A3', '834567890RT0001', 30),
  (7, 'Kerrisdale Custom Homes Inc.', 'general_contractor', 'Helen Wu', '+16045550135', 'helen@kerrisdalecustom.example.test',
    '2150 West 41st Avenue', 'Vancouver', 'V6M 1Z1', '845678901RT0001', 30),
  (8, 'Megan O''Reilly', 'homeowner', 'Megan O''Reilly', '+16045550136', 'megan.oreilly@example.test',
    '2315 Lonsdale Avenue', 'North Vancouver', 'V7M 2K9', null, 14),
  (9, 'Fraserview Properties', 'developer', 'Gurpreet Dhillon', '+16045550137', 'gurpreet@fraserview.example.test',
    '610 Sixth Street', 'New Westminster', 'V3L 3C2', '856789012RT0001', 45),
  (10, 'Lower Mainland Storage Co.', 'other', 'Rick Halvorsen', '+16045550138', 'rick@lmstorage.example.test',
    '5750 176 Street', 'Surrey', 'V3S 4C8', '867890123RT0001', 30),
  (11, 'David Chen', 'homeowner', 'David Chen', '+16045550139', 'david.chen@example.test',
    '4390 Gallant Avenue', 'North Vancouver', 'V7G 1L1', null, 14),
  (12, 'Tri-City Renovations Ltd', 'general_contractor', 'Sofia Rossi', '+16045550140', 'sofia@tricityreno.example.test',
    '2748 Shaughnessy Street', 'Port Coquitlam', 'V3C 3G6', '878901234RT0001', 30)
) v (n, name, kind, contact, phone, email, line1, city, postal, gst, terms)
union all
select ('b5000000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid, 'b1000000-0000-4000-8000-000000000000'::uuid,
  name, kind, contact, phone, email,
  line1 || E'\n' || city || ' BC ' || postal,
  jsonb_build_object('line1', line1, 'line2', '', 'city', city, 'province', 'BC', 'postal_code', postal),
  null, 30, current_date - 420 + n * 30
from (values
  (2, 'Lakeside Cottages Ltd', 'developer', 'Nora James', '+12505550121', 'nora@lakesidecottages.example.test',
    '3250 Lakeshore Road', 'Kelowna', 'V1W 3S9'),
  (3, 'Greg Mueller', 'homeowner', 'Greg Mueller', '+12505550122', 'greg.mueller@example.test',
    '4480 Gordon Drive', 'Kelowna', 'V1W 1S6')
) v (n, name, kind, contact, phone, email, line1, city, postal);

-- Projects: n, name, status, customer, start and end in days from today,
-- colour, permit, and the site.
create temporary table demo_projects (
  id uuid primary key,
  tenant_id uuid not null,
  n integer not null,
  name text not null,
  status text not null,
  customer_n integer,
  start_day integer not null,
  end_day integer,
  color text,
  permit text,
  line1 text,
  city text,
  postal text,
  lat double precision,
  lng double precision,
  radius integer,
  contact text,
  hazards text[],
  kind text not null
) on commit drop;

insert into demo_projects
select ('a3000000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid, 'a1000000-0000-4000-8000-000000000000'::uuid, v.*
from (values
  (4, 'Westridge Townhomes', 'closed', 5, -730, -430, 'petrol', 'BP-2025-0118', '1450 Pinetree Way', 'Coquitlam', 'V3E 0B1',
    49.286104, -122.791218, 200, 'Raj Sandhu', '{"Fall from height","Open excavation"}'::text[], 'new'),
  (5, 'Fraser Heights Custom Home', 'closed', 4, -660, -400, 'green', 'BP-2025-0231', '17120 104 Avenue', 'Surrey', 'V4N 5M2',
    49.193472, -122.743691, 150, 'Kate Morrison', '{"Fall from height"}', 'new'),
  (6, 'Lonsdale Laneway House', 'closed', 8, -540, -350, 'amber', 'BP-2025-0377', '2315 Lonsdale Avenue', 'North Vancouver',
    'V7M 2K9', 49.329812, -123.072106, 100, 'Kate Morrison', '{"Narrow lane access","Overhead power line"}', 'new'),
  (7, 'Deep Cove Addition', 'closed', 11, -450, -330, 'purple', 'BP-2025-0412', '4390 Gallant Avenue', 'North Vancouver',
    'V7G 1L1', 49.328514, -122.948873, 100, 'Kate Morrison', '{"Steep driveway","Occupied home"}', 'reno'),
  (8, 'Queensborough Fourplex', 'closed', 9, -400, -110, 'red', 'BP-2025-0586', '650 Ewen Avenue', 'New Westminster', 'V3M 5B5',
    49.188931, -122.943305, 150, 'Raj Sandhu', '{"Fall from height","Crane lifts","Flood plain: keep pumps ready"}', 'new'),
  (9, 'Willoughby Custom Home', 'active', 7, -230, 70, 'blue', 'BP-2026-0097', '20845 77A Avenue', 'Langley', 'V2Y 1T3',
    49.141217, -122.645589, 150, 'Raj Sandhu', '{"Fall from height","Open excavation"}', 'new'),
  (10, 'Burnaby Heights Renovation', 'active', 12, -95, 40, 'green', 'BP-2026-0311', '3960 Albert Street', 'Burnaby', 'V5C 2E2',
    49.284903, -123.010466, 100, 'Kate Morrison', '{"Asbestos in old drywall: tested, abated","Occupied home"}', 'reno'),
  (11, 'Cloverdale Shop Building', 'active', 10, -160, 25, 'grey', 'BP-2026-0254', '5750 176 Street', 'Surrey', 'V3S 4C8',
    49.106613, -122.736921, 250, 'Raj Sandhu', '{"Crane lifts","Forklift traffic"}', 'shop'),
  (12, 'Kitsilano Basement Suite', 'active', 6, -45, 55, 'petrol', 'BP-2026-0402', '2746 West 5th Avenue', 'Vancouver', 'V6K 1T6',
    49.268217, -123.166934, 75, 'Kate Morrison', '{"Confined space: crawlspace","Occupied home"}', 'reno')
) v (n, name, status, customer_n, start_day, end_day, color, permit, line1, city, postal, lat, lng, radius, contact, hazards, kind)
union all
select ('b3000000-0000-4000-8000-' || lpad(n::text, 12, '0'))::uuid, 'b1000000-0000-4000-8000-000000000000'::uuid, v.*
from (values
  (2, 'Okanagan Lake Deck', 'closed', 2, -300, -250, 'amber', null, '3250 Lakeshore Road', 'Kelowna', 'V1W 3S9',
    49.849127, -119.487402, 100, 'Sam Reid', '{"Working over water"}'::text[], 'reno'),
  (3, 'Mission Creek Carport', 'active', 3, -20, 30, 'green', 'BP-2026-1187', '4480 Gordon Drive', 'Kelowna', 'V1W 1S6',
    49.858466, -119.478811, 100, 'Sam Reid', '{}', 'reno')
) v (n, name, status, customer_n, start_day, end_day, color, permit, line1, city, postal, lat, lng, radius, contact, hazards, kind);

insert into public.projects (id, tenant_id, name, status, customer_id, start_date, end_date, color, permit_number, notes, created_at)
select id, tenant_id, name, status,
  (left(tenant_id::text, 1) || '5000000-0000-4000-8000-' || lpad(customer_n::text, 12, '0'))::uuid,
  current_date + start_day, current_date + end_day, color, permit,
  case kind when 'reno' then 'Occupied home: keep the work area closed off and clean up daily.' end,
  current_date + start_day - 21
from demo_projects;

insert into public.project_sites (id, tenant_id, project_id, name, address_parts, site_address, contact_name, contact_phone,
  known_hazards, lat, lng, radius_m)
select (left(tenant_id::text, 1) || '4' || substr(id::text, 3))::uuid, tenant_id, id, name,
  jsonb_build_object('line1', line1, 'line2', '', 'city', city, 'province', 'BC', 'postal_code', postal),
  line1 || E'\n' || city || ' BC ' || postal, contact,
  (select phone from public.profiles where display_name = contact and tenant_id = demo_projects.tenant_id),
  hazards, lat, lng, radius
from demo_projects;

-- Every project of both companies, seeded before or here, with its span.
create temporary table demo_spans on commit drop as
select p.id, p.tenant_id, p.name, p.status, p.start_date,
  coalesce(p.end_date, current_date + 60) as end_date,
  coalesce(d.kind, case when p.name like '%Renovation%' then 'reno' else 'new' end) as kind
from public.projects p left join demo_projects d on d.id = p.id;

-- Milestones split a project's span by share; the one running today is current.
create temporary table demo_phase (kind text, sort integer, name text, share numeric) on commit drop;
insert into demo_phase values
  ('new', 1, 'Site prep and foundation', 0.18), ('new', 2, 'Framing', 0.32), ('new', 3, 'Lock-up', 0.2),
  ('new', 4, 'Interior finishing', 0.3),
  ('reno', 1, 'Demolition', 0.15), ('reno', 2, 'Framing and rough-in', 0.35), ('reno', 3, 'Drywall', 0.2),
  ('reno', 4, 'Finishing', 0.3),
  ('shop', 1, 'Foundation and slab', 0.25), ('shop', 2, 'Steel and framing', 0.3), ('shop', 3, 'Envelope', 0.25),
  ('shop', 4, 'Fit-out', 0.2);

insert into public.project_milestones (tenant_id, project_id, name, sort, status, start_date, end_date, is_current,
  budget_hours, budget_cents)
select s.tenant_id, s.id, ph.name, ph.sort,
  case when m.end_date < current_date then 'done' else 'open' end,
  m.start_date, m.end_date,
  s.status = 'active' and current_date between m.start_date and m.end_date,
  round((s.end_date - s.start_date) * ph.share * 22 / 4) * 4,
  round((s.end_date - s.start_date) * ph.share * (900 + random() * 400))::bigint * 100
from demo_spans s
join demo_phase ph on ph.kind = s.kind
cross join lateral (
  select s.start_date + floor((s.end_date - s.start_date) * coalesce(
      (select sum(p2.share) from demo_phase p2 where p2.kind = s.kind and p2.sort < ph.sort), 0))::integer as start_date,
    s.start_date + floor((s.end_date - s.start_date) * (
      (select sum(p2.share) from demo_phase p2 where p2.kind = s.kind and p2.sort <= ph.sort)))::integer
      - case when ph.sort < 4 then 1 else 0 end as end_date
) m;

-- Crews: who works where (the two seeded crew keep their places). Someone
-- who left the company is on no project any more, but their hours stay.
create temporary table demo_crews (project_n integer, tenant char(1), member_n integer) on commit drop;
insert into demo_crews values
  (1, 'a', 8), (1, 'a', 9), (2, 'a', 7), (2, 'a', 11), (3, 'a', 6), (3, 'a', 13), (3, 'a', 14),
  (4, 'a', 6), (4, 'a', 8), (4, 'a', 12), (4, 'a', 16), (4, 'a', 10),
  (5, 'a', 7), (5, 'a', 9), (5, 'a', 13), (5, 'a', 15),
  (6, 'a', 7), (6, 'a', 11), (6, 'a', 14),
  (7, 'a', 7), (7, 'a', 9), (7, 'a', 10),
  (8, 'a', 6), (8, 'a', 8), (8, 'a', 12), (8, 'a', 16), (8, 'a', 13),
  (9, 'a', 6), (9, 'a', 12), (9, 'a', 13), (9, 'a', 10),
  (10, 'a', 7), (10, 'a', 11), (10, 'a', 14),
  (11, 'a', 6), (11, 'a', 15), (11, 'a', 10), (11, 'a', 12),
  (12, 'a', 7), (12, 'a', 9), (12, 'a', 15),
  (1, 'b', 3), (1, 'b', 4), (2, 'b', 3), (2, 'b', 4), (2, 'b', 5), (3, 'b', 3), (3, 'b', 5);

create temporary table demo_crew on commit drop as
select (c.tenant || '1000000-0000-4000-8000-000000000000')::uuid as tenant_id,
  (c.tenant || '3000000-0000-4000-8000-' || lpad(c.project_n::text, 12, '0'))::uuid as project_id,
  (c.tenant || '2000000-0000-4000-8000-' || lpad(c.member_n::text, 12, '0'))::uuid as member_id
from demo_crews c
union
select tenant_id, project_id, member_id from public.project_assignments
where member_id in (select id from public.memberships where role in ('foreman', 'worker'));

insert into public.project_assignments (tenant_id, member_id, project_id, created_at)
select c.tenant_id, c.member_id, c.project_id, s.start_date - 7
from demo_crew c
join public.memberships m on m.id = c.member_id and m.status = 'active'
join demo_spans s on s.id = c.project_id
on conflict do nothing;

-- Expenses: about one every ten days on each project, on the milestone of
-- the day; fuel by the kilometre, a few voided. Materials, tools and rentals
-- carry BC's 7 % PST, which counts in the job's cost.
insert into public.project_expenses (tenant_id, project_id, expense_date, category, vendor, amount_cents, gst_cents,
  pst_cents, km, note, voided_at, void_reason, milestone_id, created_by, created_at)
select e.tenant_id, e.project_id, e.day, e.category, e.vendor, e.amount, round(e.amount * 5 / 105.0)::bigint,
  case when e.category in ('materials', 'tools', 'equipment_rental') then round(e.amount * 7 / 100.0)::bigint else 0 end,
  e.km, e.note,
  case when e.voided then e.day + interval '2 days 10 hours' end,
  case when e.voided then 'Entered twice; the other copy stays.' end,
  (select ms.id from public.project_milestones ms
    where ms.project_id = e.project_id and e.day between ms.start_date and ms.end_date limit 1),
  case when e.tenant_id = 'a1000000-0000-4000-8000-000000000000'
    then 'a0000000-0000-4000-8000-000000000002'::uuid else 'b0000000-0000-4000-8000-000000000001'::uuid end,
  e.day + interval '17 hours'
from (
  select s.tenant_id, s.id as project_id, dd.d as day, c.category,
    case c.category
      when 'materials' then (array['Windsor Plywood', 'Dick''s Lumber', 'Home Depot', 'Rona', 'Columbia Lumber'])[1 + floor(random() * 5)::int]
      when 'equipment_rental' then (array['United Rentals', 'Sunbelt Rentals', 'Cooper Equipment Rentals'])[1 + floor(random() * 3)::int]
      when 'subcontractor' then (array['Precise Electric Ltd', 'Coastal Plumbing', 'Westside Drywall', 'Pacific Roofing'])[1 + floor(random() * 4)::int]
      when 'fuel_km' then null
      when 'tools' then (array['Hilti Canada', 'KMS Tools', 'Home Depot'])[1 + floor(random() * 3)::int]
      when 'disposal' then (array['Waste Connections', 'Ecowaste Industries'])[1 + floor(random() * 2)::int]
      when 'permits_fees' then 'City of ' || split_part(s.name, ' ', 1)
      else 'Tim Hortons'
    end as vendor,
    case c.category
      when 'materials' then 8000 + floor(random() * 600000)
      when 'equipment_rental' then 15000 + floor(random() * 150000)
      when 'subcontractor' then 150000 + floor(random() * 1200000)
      when 'fuel_km' then 0
      when 'tools' then 3000 + floor(random() * 60000)
      when 'disposal' then 35000 + floor(random() * 50000)
      when 'permits_fees' then 25000 + floor(random() * 200000)
      else 2000 + floor(random() * 8000)
    end::bigint as amount0,
    c.km,
    case c.category when 'fuel_km' then 'Site runs' when 'other' then 'Crew coffee' end as note,
    random() < 0.03 as voided
  from demo_spans s
  cross join lateral generate_series(0, (least(s.end_date, current_date - 1) - s.start_date - 3) / 10) k
  cross join lateral (select s.start_date + 3 + 10 * k as d) dd
  cross join lateral (
    -- (k in the draw keeps it one draw per row: an uncorrelated subquery runs once)
    select (array['materials', 'materials', 'materials', 'equipment_rental', 'subcontractor', 'fuel_km', 'tools',
      'disposal', 'permits_fees', 'other'])[1 + floor(random() * 10 + 0 * k)::int] as category,
      round((20 + random() * 100)::numeric, 1) as km
  ) c0
  cross join lateral (select c0.category, case when c0.category = 'fuel_km' then c0.km end as km) c
) e0
cross join lateral (
  select e0.*, case when e0.category = 'fuel_km' then greatest(round(e0.km * 70)::bigint, 1) else e0.amount0 end as amount
) e;

-- A milestone that was added by mistake and removed: its one expense, voided,
-- still names it.
insert into public.project_expenses (tenant_id, project_id, expense_date, category, vendor, amount_cents, gst_cents,
  pst_cents, voided_at, void_reason, milestone_name, created_by, created_at)
select s.tenant_id, s.id, greatest(s.start_date + 12, least(current_date - 20, s.start_date + 40)), 'equipment_rental',
  'Sunbelt Rentals', 48500, 2425, 3395, greatest(s.start_date + 12, least(current_date - 20, s.start_date + 40))
    + interval '1 day 9 hours', 'Fencing went on the Harbourview account instead.', 'Temporary fencing',
  'a0000000-0000-4000-8000-000000000002', greatest(s.start_date + 12, least(current_date - 20, s.start_date + 40))
    + interval '16 hours'
from demo_spans s
where s.id = 'a3000000-0000-4000-8000-000000000009';

-- The jobsite check: company A checks by GPS or tag and flags; B has it off.
insert into public.site_check_settings (tenant_id, mode, enforcement, default_radius_m) values
  ('a1000000-0000-4000-8000-000000000000', 'gps_or_tag', 'flag', 150),
  ('b1000000-0000-4000-8000-000000000000', 'off', 'flag', 150);

-- Tags at the running sites: a gate tag each, one retired after it was
-- damaged, one not finished on the admin phone yet.
insert into public.site_tags (tenant_id, project_site_id, label, status, tag_uid, max_counter, last_used_at, activated_at,
  retired_at, created_at)
select s.tenant_id, s.id, t.label, t.status,
  case when t.status <> 'pending' then upper(substr(md5(s.id::text || t.label), 1, 14)) end,
  case when t.status = 'pending' then 0 else 40 + floor(random() * 400)::bigint end,
  case when t.status = 'active' then now() - interval '1 day' * floor(random() * 3) - interval '3 hours' end,
  case when t.status <> 'pending' then p.start_date + interval '8 hours' end,
  case when t.status = 'retired' then current_date - 40 + interval '9 hours' end,
  -- A tag whose programming is not finished is cleared after a day: this one
  -- was started this morning.
  case when t.status = 'pending' then now() - interval '3 hours' else p.start_date + interval '7 hours' end
from public.project_sites s
join public.projects p on p.id = s.project_id
join (values
  ('a3000000-0000-4000-8000-000000000001'::uuid, 'Front gate', 'active'),
  ('a3000000-0000-4000-8000-000000000009', 'Front gate', 'active'),
  ('a3000000-0000-4000-8000-000000000009', 'Site trailer door', 'retired'),
  ('a3000000-0000-4000-8000-000000000009', 'Site trailer door (new)', 'active'),
  ('a3000000-0000-4000-8000-000000000010', 'Side entrance', 'active'),
  ('a3000000-0000-4000-8000-000000000011', 'Shop gate', 'active'),
  ('a3000000-0000-4000-8000-000000000011', 'Shop man door', 'pending'),
  ('a3000000-0000-4000-8000-000000000012', 'Lane door', 'active')
) t (project_id, label, status) on t.project_id = p.id;

commit;
