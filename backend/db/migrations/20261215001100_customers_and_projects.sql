-- Customers, projects, their one site each, who is on which project, and the
-- projects an invite puts its person on.
--
-- References between company rows always carry tenant_id, so a row can only
-- point at a row of its own company, whatever a caller sends.

-- ---------------------------------------------------------------- checks

-- Known hazards of a site: at most 30, each 1 to 80 characters, no two equal
-- ignoring case.
create function app.hazards_fit(p_hazards text[]) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select coalesce(cardinality(p_hazards), 0) <= 30
    and not exists (
      select 1 from unnest(p_hazards) h
      where h is null or char_length(btrim(h)) = 0 or char_length(h) > 80
    )
    and (select count(distinct lower(h)) from unnest(p_hazards) h) = coalesce(cardinality(p_hazards), 0)
$$;

-- ---------------------------------------------------------------- customers

create table public.customers (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  name text not null,
  customer_type text not null default 'general_contractor',
  contact_name text,
  contact_phone text,
  contact_email text,
  billing_address text,
  address_parts jsonb,
  gst_number text,
  payment_terms_days integer default 30,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_customers_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint uq_customers_tenant_id_id unique (tenant_id, id),
  constraint chk_customers_name check (char_length(btrim(name)) between 1 and 200),
  constraint chk_customers_customer_type
    check (customer_type in ('general_contractor', 'developer', 'homeowner', 'other')),
  constraint chk_customers_contact_name check (contact_name is null or char_length(contact_name) <= 120),
  constraint chk_customers_contact_phone check (contact_phone is null or char_length(contact_phone) <= 40),
  constraint chk_customers_contact_email check (contact_email is null or char_length(contact_email) <= 254),
  constraint chk_customers_billing_address check (billing_address is null or char_length(billing_address) <= 300),
  constraint chk_customers_address_parts check (address_parts is null or jsonb_typeof(address_parts) = 'object'),
  constraint chk_customers_gst_number check (gst_number is null or gst_number ~ '^[0-9]{9}RT[0-9]{4}$'),
  constraint chk_customers_payment_terms_days check (payment_terms_days between 0 and 120)
);
create index idx_customers_tenant_id_name on public.customers (tenant_id, name, id);
create index idx_customers_tenant_id_customer_type_name on public.customers (tenant_id, customer_type, name, id);
create index idx_customers_name_trgm on public.customers using gin (name extensions.gin_trgm_ops);
create index idx_customers_tenant_id_contact_email on public.customers (tenant_id, contact_email);
create index idx_customers_tenant_id_contact_phone on public.customers (tenant_id, contact_phone);
alter table public.customers enable row level security;

create trigger trg_customers_updated_at before update on public.customers
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- projects

create table public.projects (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  name text not null,
  status text not null default 'active',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  customer_id uuid,
  start_date date,
  end_date date,
  notes text,
  color text,
  permit_number text,
  on_hold boolean not null default false,
  constraint fk_projects_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  -- A customer that projects use cannot be deleted (23503).
  constraint fk_projects_customer_id foreign key (tenant_id, customer_id)
    references public.customers (tenant_id, id),
  constraint uq_projects_tenant_id_id unique (tenant_id, id),
  constraint chk_projects_name check (char_length(btrim(name)) between 1 and 200),
  constraint chk_projects_status check (status in ('active', 'closed')),
  constraint chk_projects_start_date check (start_date between '2000-01-01' and '2100-01-01'),
  constraint chk_projects_end_date check (end_date between '2000-01-01' and '2100-01-01'),
  constraint chk_projects_dates check (end_date >= start_date),
  constraint chk_projects_notes check (notes is null or char_length(notes) <= 4000),
  constraint chk_projects_color
    check (color in ('petrol', 'blue', 'green', 'amber', 'red', 'purple', 'grey')),
  constraint chk_projects_permit_number check (permit_number is null or char_length(permit_number) <= 60)
);
create index idx_projects_tenant_id_name on public.projects (tenant_id, name, id);
create index idx_projects_tenant_id_status_name on public.projects (tenant_id, status, name, id);
create index idx_projects_name_trgm on public.projects using gin (name extensions.gin_trgm_ops);
create index idx_projects_customer_id on public.projects (customer_id);
alter table public.projects enable row level security;

create trigger trg_projects_updated_at before update on public.projects
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- project sites

create table public.project_sites (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  project_id uuid not null,
  name text not null,
  address_parts jsonb,
  site_address text,
  contact_name text,
  contact_phone text,
  site_contact text,
  known_hazards text[] not null default '{}',
  lat double precision,
  lng double precision,
  radius_m integer,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_project_sites_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id) on delete cascade,
  constraint uq_project_sites_project_id unique (project_id),
  constraint uq_project_sites_tenant_id_id unique (tenant_id, id),
  constraint chk_project_sites_name check (char_length(btrim(name)) between 1 and 200),
  constraint chk_project_sites_address_parts
    check (address_parts is null or jsonb_typeof(address_parts) = 'object'),
  constraint chk_project_sites_site_address check (site_address is null or char_length(site_address) <= 300),
  constraint chk_project_sites_contact_name check (contact_name is null or char_length(contact_name) <= 120),
  constraint chk_project_sites_contact_phone check (contact_phone is null or char_length(contact_phone) <= 40),
  constraint chk_project_sites_site_contact check (site_contact is null or char_length(site_contact) <= 200),
  constraint chk_project_sites_known_hazards check (app.hazards_fit(known_hazards)),
  constraint chk_project_sites_location check ((lat is null) = (lng is null)),
  constraint chk_project_sites_lat check (lat between -90 and 90),
  constraint chk_project_sites_lng check (lng between -180 and 180),
  constraint chk_project_sites_radius_m check (radius_m between 50 and 1000)
);
create index idx_project_sites_tenant_id_name on public.project_sites (tenant_id, name);
alter table public.project_sites enable row level security;

create trigger trg_project_sites_updated_at before update on public.project_sites
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- assignments

create table public.project_assignments (
  tenant_id uuid not null,
  member_id uuid not null,
  project_id uuid not null,
  created_at timestamptz not null default now(),
  constraint pk_project_assignments primary key (member_id, project_id),
  constraint fk_project_assignments_member_id foreign key (tenant_id, member_id)
    references public.memberships (tenant_id, id) on delete cascade,
  constraint fk_project_assignments_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id) on delete cascade
);
create index idx_project_assignments_tenant_id_project_id on public.project_assignments (tenant_id, project_id);
create index idx_project_assignments_project_id on public.project_assignments (project_id);
alter table public.project_assignments enable row level security;

-- ---------------------------------------------------------------- invite projects

create table public.invite_projects (
  tenant_id uuid not null,
  invite_id uuid not null,
  project_id uuid not null,
  constraint pk_invite_projects primary key (invite_id, project_id),
  constraint fk_invite_projects_invite_id foreign key (tenant_id, invite_id)
    references public.invites (tenant_id, id) on delete cascade,
  constraint fk_invite_projects_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id) on delete cascade
);
create index idx_invite_projects_tenant_id on public.invite_projects (tenant_id);
create index idx_invite_projects_project_id on public.invite_projects (project_id);
alter table public.invite_projects enable row level security;

-- ---------------------------------------------------------------- access helper

-- The projects the caller is on as an active foreman (or higher); a foreman
-- reads those for weekly hours, workers have no office access.
create function app.assigned_projects() returns uuid[]
language sql stable security definer
set search_path = ''
as $$
  select coalesce(array_agg(a.project_id), '{}')
  from public.project_assignments a
  join public.memberships m on m.id = a.member_id and m.tenant_id = a.tenant_id
  where m.user_id = auth.uid()
    and m.status = 'active'
    and app.role_rank(m.role) >= 2
$$;

revoke execute on function app.assigned_projects(), app.hazards_fit(text[]) from public;
grant execute on function app.assigned_projects() to authenticated, service_role;
grant execute on function app.hazards_fit(text[]) to anon, authenticated, service_role;

-- ---------------------------------------------------------------- column rights

-- The page changes these columns only; a row never moves to another company
-- or another project.
revoke update on public.customers, public.projects, public.project_sites from anon, authenticated;
grant update (name, customer_type, contact_name, contact_phone, contact_email, billing_address,
  address_parts, gst_number, payment_terms_days) on public.customers to authenticated;
grant update (name, status, customer_id, start_date, end_date, notes, color, permit_number, on_hold)
  on public.projects to authenticated;
grant update (name, address_parts, site_address, contact_name, contact_phone, site_contact,
  known_hazards, lat, lng, radius_m) on public.project_sites to authenticated;

-- ---------------------------------------------------------------- policies

create policy "owners and office read their company's customers" on public.customers
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "owners and office add customers" on public.customers
  for insert to authenticated
  with check (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "owners and office change customers" on public.customers
  for update to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]))
  with check (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "owners and office remove customers" on public.customers
  for delete to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's projects" on public.projects
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "foremen read the projects they are on" on public.projects
  for select to authenticated
  using (id = any ((select app.assigned_projects())::uuid[]));
create policy "owners and office add projects" on public.projects
  for insert to authenticated
  with check (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "owners and office change projects" on public.projects
  for update to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]))
  with check (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's sites" on public.project_sites
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "foremen read the sites of the projects they are on" on public.project_sites
  for select to authenticated
  using (project_id = any ((select app.assigned_projects())::uuid[]));
create policy "owners and office add sites" on public.project_sites
  for insert to authenticated
  with check (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "owners and office change sites" on public.project_sites
  for update to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]))
  with check (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's assignments" on public.project_assignments
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's invite projects" on public.invite_projects
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
