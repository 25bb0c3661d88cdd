-- Companies at scale for the database benchmark: 1,000 companies holding
-- 1,000,000 customers in all, the largest with 50,000 and the others between
-- about 240 and 1,660, with projects, leads, invoices, thirteen weeks of
-- hours lines and field records in proportion. Never loaded by ./gx run.
--
--   psql -v companies=1000 -v customers=1000000 -v largest=50000 -f bench/scale.sql
--
-- Company 1 is the largest. Ids are made from the company and row number
-- (md5), so rows can point at each other without lookups. The load runs with
-- foreign-key triggers off (every reference is made valid by construction)
-- and builds the secondary indexes once at the end, which is several times
-- faster than keeping them up to date row by row.

\if :{?companies}
\else
\set companies 1000
\endif
\if :{?customers}
\else
\set customers 1000000
\endif
\if :{?largest}
\else
\set largest 50000
\endif

\set ON_ERROR_STOP on
\timing off
set client_min_messages = warning;
select setseed(0.14);

create function pg_temp.scale_id(p_kind text, p_company integer, p_row bigint) returns uuid
language sql immutable parallel safe
as $$ select md5(p_kind || '-' || p_company || '-' || p_row)::uuid $$;

-- How many customers each company has; the others share what the largest
-- leaves, spread from a quarter to 1.75 times their average.
create table public.scale_companies as
with others as (
  select n, 0.25 + 1.5 * ((n * 7919) % 997) / 996.0 as weight
  from generate_series(2, :companies) n
)
select n, pg_temp.scale_id('tenant', n, 0) as tenant_id,
  round((:customers - :largest) * weight / sum(weight) over ())::integer as customers
from others
union all
select 1, pg_temp.scale_id('tenant', 1, 0), :largest;
update public.scale_companies set customers = customers + (:customers - (select sum(customers) from public.scale_companies))
where n = 1;
alter table public.scale_companies add column members integer, add column projects integer;
update public.scale_companies set members = greatest(3, customers / 200), projects = greatest(3, customers / 20);
alter table public.scale_companies add primary key (n);

-- Secondary indexes of the filled tables, dropped now and built again last.
create temporary table scale_indexes as
select i.schemaname, i.indexname, i.indexdef
from pg_indexes i
where i.schemaname = 'public'
  and i.tablename in ('customers', 'projects', 'leads', 'invoices', 'time_entries', 'field_records', 'field_reviews',
    'memberships', 'profiles')
  and not exists (select 1 from pg_constraint c where c.conname = i.indexname);
do $$
declare r record;
begin
  for r in select * from scale_indexes loop
    execute format('drop index %I.%I', r.schemaname, r.indexname);
  end loop;
end
$$;

set session_replication_role = replica;

insert into public.tenants (id, name, created_at)
select tenant_id, 'Scale Company ' || lpad(n::text, 4, '0'), now() - interval '2 years' from public.scale_companies;

insert into public.tenant_modules (tenant_id, module, enabled)
select tenant_id, m, true from public.scale_companies, unnest(array['time_hours', 'crm', 'billing', 'field_safety']) m;

-- People: an owner, an office person and the crew (a foreman for every
-- five workers). Member k = 1 is the owner, 2 the office.
insert into auth.users (id, email)
select pg_temp.scale_id('user', c.n, k), 'person' || k || '.c' || c.n || '@scale.example.test'
from public.scale_companies c, generate_series(1, c.members + 2) k;

insert into public.memberships (id, tenant_id, user_id, role)
select pg_temp.scale_id('member', c.n, k), c.tenant_id, pg_temp.scale_id('user', c.n, k),
  case when k = 1 then 'owner' when k = 2 then 'office' when k % 6 = 3 then 'foreman' else 'worker' end
from public.scale_companies c, generate_series(1, c.members + 2) k;

insert into public.profiles (tenant_id, member_id, user_id, display_name)
select c.tenant_id, pg_temp.scale_id('member', c.n, k), pg_temp.scale_id('user', c.n, k),
  (array['Alex', 'Sam', 'Jordan', 'Priya', 'Mateo', 'Ava', 'Noah', 'Jin', 'Ella', 'Liam'])[1 + k % 10] || ' '
    || (array['Nguyen', 'Smith', 'Gill', 'Park', 'Fraser', 'Chen', 'Brown', 'Singh'])[1 + (k / 10) % 8] || ' ' || k
from public.scale_companies c, generate_series(1, c.members + 2) k;

-- Customers: names from a few common words (one in ten holds "Maple") and
-- one "Quillfeather" per company for a rare search.
insert into public.customers (id, tenant_id, name, customer_type, contact_name, contact_email, payment_terms_days)
select pg_temp.scale_id('customer', c.n, k), c.tenant_id,
  case when k = 7 then 'Quillfeather Carpentry ' || k
    else (array['Alder', 'Birch', 'Cedar', 'Maple', 'Spruce', 'Willow', 'Hemlock', 'Larch', 'Poplar', 'Fir'])[1 + k % 10]
      || ' ' || (array['Homes', 'Developments', 'Builders', 'Contracting', 'Properties', 'Renovations', 'Holdings'])[1 + (k / 10) % 7]
      || ' ' || to_char(k, 'FM0000000') end,
  (array['general_contractor', 'developer', 'homeowner', 'other'])[1 + k % 4],
  'Contact ' || k, 'contact' || k || '@c' || c.n || '.example.test', 30
from public.scale_companies c, generate_series(1, c.customers) k;

-- With triggers off a project does not take its company's holdback default
-- by itself: these companies keep none.
insert into public.projects (id, tenant_id, name, status, customer_id, start_date, end_date, created_at,
  holdback_on, holdback_rate_bp)
select pg_temp.scale_id('project', c.n, k), c.tenant_id,
  case when k = 7 then 'Quillfeather Studio ' || k
    else (array['Maple', 'Harbour', 'Ridge', 'Cedar', 'Lakeview', 'Summit', 'Brook', 'Park', 'Hillside', 'Grove'])[1 + k % 10]
      || ' ' || (array['Duplex', 'Renovation', 'Custom Home', 'Townhomes', 'Addition', 'Garage'])[1 + (k / 10) % 6]
      || ' ' || k end,
  case when k % 10 < 3 then 'active' else 'closed' end,
  pg_temp.scale_id('customer', c.n, 1 + (k * 31) % c.customers),
  current_date - 720 + (k * 7) % 700, current_date - 720 + (k * 7) % 700 + 120,
  now() - interval '1 day' * (720 - (k * 7) % 700), false, 1000
from public.scale_companies c, generate_series(1, c.projects) k;

insert into public.leads (id, tenant_id, name, status, customer_id, job_type, source, est_value_cents, follow_up_on,
  created_at, updated_at)
select pg_temp.scale_id('lead', c.n, k), c.tenant_id,
  case when k = 7 then 'Quillfeather laneway ' || k
    else (array['New home', 'Laneway house', 'Duplex', 'Addition', 'Maple fourplex', 'Custom home', 'Garage suite',
      'Townhouse row', 'Deck', 'Basement suite'])[1 + k % 10] || ' at ' || (100 + k % 9800) || ' '
      || (array['Oak Street', 'Fraser Highway', 'Kingsway', 'Main Street', 'Marine Drive'])[1 + (k / 10) % 5] end,
  (array['new', 'contacted', 'quoted', 'won', 'lost'])[1 + k % 5],
  case when k % 3 = 0 then pg_temp.scale_id('customer', c.n, 1 + (k * 17) % c.customers) end,
  (array['single_family', 'multi_family', 'commercial', 'other'])[1 + k % 4],
  (array['referral', 'repeat_gc', 'website', 'permit', 'other'])[1 + (k / 5) % 5],
  (300000 + (k * 7919) % 2700000) * 100,
  case when k % 5 < 3 then current_date + (k % 30) - 10 end,
  now() - interval '1 hour' * ((k * 37) % 17000), now() - interval '1 hour' * ((k * 37) % 17000)
from public.scale_companies c, generate_series(1, c.customers / 2) k;

insert into public.invoices (id, tenant_id, project_id, customer_id, status, number, number_text, issue_date, terms_days,
  due_date, bill_to, subtotal_cents, gst_cents, pst_cents, total_cents, paid_cents, created_at, updated_at)
select pg_temp.scale_id('invoice', c.n, k), c.tenant_id, pg_temp.scale_id('project', c.n, p),
  pg_temp.scale_id('customer', c.n, 1 + (p * 31) % c.customers),
  case when k % 50 = 0 then 'draft' else 'issued' end,
  case when k % 50 <> 0 then 1000 + k end, case when k % 50 <> 0 then 'INV-' || (1000 + k) end,
  case when k % 50 <> 0 then current_date - 720 + (k * 720 / greatest(c.customers / 4, 1)) end,
  case when k % 50 <> 0 then 30 end,
  case when k % 50 <> 0 then current_date - 690 + (k * 720 / greatest(c.customers / 4, 1)) end,
  case when k % 50 <> 0 then jsonb_build_object('name', 'Customer ' || p) end,
  s.subtotal, s.subtotal * 5 / 100, 0, s.subtotal + s.subtotal * 5 / 100,
  case when k % 3 = 0 then 0 else s.subtotal + s.subtotal * 5 / 100 end,
  now() - interval '1 day' * (720 - (k * 720 / greatest(c.customers / 4, 1))),
  now() - interval '1 day' * (720 - (k * 720 / greatest(c.customers / 4, 1)))
from public.scale_companies c
cross join generate_series(1, c.customers / 4) k
cross join lateral (select 1 + (k * 13) % c.projects as p, (100000 + (k * 7919) % 4000000)::bigint as subtotal) s;

-- Hours: the last thirteen weeks, each crew member on one project a week,
-- Monday to Friday.
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source, created_at, updated_at)
select c.tenant_id, pg_temp.scale_id('member', c.n, k), pg_temp.scale_id('project', c.n, 1 + (k + w) % c.projects),
  d, 8, case when d < current_date - 14 then 'approved' else 'entered' end, 'field',
  d + interval '17 hours', d + interval '17 hours'
from public.scale_companies c
cross join generate_series(3, c.members + 2) k
cross join generate_series(0, 12) w
cross join lateral (select (current_date - extract(dow from current_date)::integer - 7 * w + g)::date as d
  from generate_series(1, 5) g) days
where d < current_date;

-- Field records: a quarter as many as customers over the last year, most
-- reviewed after a week.
insert into public.field_records (id, tenant_id, project_id, record_type, received_at, author_member_id, payload, status)
select pg_temp.scale_id('form', c.n, k), c.tenant_id, pg_temp.scale_id('project', c.n, 1 + k % c.projects),
  (array['flha', 'flha', 'flha', 'toolbox', 'inspection', 'doc_ack', 'flha', 'flha', 'toolbox', 'incident'])[1 + k % 10],
  now() - interval '1 minute' * ((k::bigint * 524287) % 525600),
  pg_temp.scale_id('member', c.n, 3 + k % c.members), jsonb_build_object('task', 'Framing walls'), 'complete'
from public.scale_companies c, generate_series(1, c.customers / 4) k;

insert into public.field_reviews (tenant_id, op_id, reviewed_at)
select tenant_id, id, received_at + interval '2 days'
from public.field_records
where tenant_id in (select tenant_id from public.scale_companies)
  and record_type <> 'doc_ack' and received_at < now() - interval '7 days' and hashtext(id::text) % 10 <> 0;

set session_replication_role = origin;

do $$
declare r record;
begin
  for r in select * from scale_indexes loop
    execute r.indexdef;
  end loop;
end
$$;

vacuum analyze;
