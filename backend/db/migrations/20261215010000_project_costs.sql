-- What a project costs and how its sites are checked: the company's local
-- calendar, milestones with their budgets, expenses, pay rates and the labour
-- burden, the jobsite check setting and the tags on the sites.
--
-- Every table here is written only by database functions: the page's roles
-- keep the usual table rights, so that a direct write is filtered by row
-- security (an insert is refused, an update or delete touches no row).

-- ---------------------------------------------------------------- company calendar

-- Crews' days follow the company's local calendar; one zone per company.
alter table public.tenants
  add column time_zone text not null default 'America/Vancouver',
  add constraint chk_tenants_time_zone
    check (char_length(time_zone) <= 64 and time_zone ~ '^[A-Za-z_]+(/[A-Za-z0-9_+-]+){0,2}$');

-- A real calendar day as the Parts accept it.
create function app.is_real_date(p_date date) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select p_date between date '2000-01-01' and date '2100-01-01'
$$;

-- Hours as the grid and the phones keep them: whole quarter hours.
create function app.is_quarter_hours(p_hours numeric) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select p_hours * 4 = trunc(p_hours * 4)
$$;

revoke execute on function app.is_real_date(date), app.is_quarter_hours(numeric) from public;
grant execute on function app.is_real_date(date), app.is_quarter_hours(numeric) to anon, authenticated, service_role;

-- ---------------------------------------------------------------- milestones

-- Budgets are the owner's: they are read through the project summary only,
-- never from this table (column rights below).
create table public.project_milestones (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  project_id uuid not null,
  name text not null,
  sort integer not null default 0,
  status text not null default 'open',
  start_date date,
  end_date date,
  is_current boolean not null default false,
  budget_hours numeric(8, 2),
  budget_cents bigint,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_project_milestones_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id) on delete cascade,
  constraint uq_project_milestones_tenant_id_id unique (tenant_id, id),
  -- Hours lines and expenses name a milestone of their own project.
  constraint uq_project_milestones_tenant_id_project_id_id unique (tenant_id, project_id, id),
  constraint chk_project_milestones_name
    check (char_length(name) between 1 and 60 and app.is_trimmed(name) and name !~ '\s\s'),
  constraint chk_project_milestones_status check (status in ('open', 'done')),
  constraint chk_project_milestones_start_date check (app.is_real_date(start_date)),
  constraint chk_project_milestones_end_date check (app.is_real_date(end_date)),
  constraint chk_project_milestones_dates check (end_date >= start_date),
  constraint chk_project_milestones_budget_hours
    check (budget_hours between 0 and 100000 and app.is_quarter_hours(budget_hours)),
  constraint chk_project_milestones_budget_cents check (budget_cents >= 0)
);
create unique index uq_project_milestones_project_id_name on public.project_milestones (project_id, lower(name));
-- At most one milestone of a project is the one being worked on.
create unique index uq_project_milestones_project_id_current on public.project_milestones (project_id)
  where is_current;
create index idx_project_milestones_tenant_id_project_id_sort
  on public.project_milestones (tenant_id, project_id, sort, name);
alter table public.project_milestones enable row level security;

create trigger trg_project_milestones_updated_at before update on public.project_milestones
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- expenses

create table public.project_expenses (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  project_id uuid not null,
  expense_date date not null,
  category text not null,
  vendor text,
  amount_cents bigint not null,
  gst_cents bigint not null default 0,
  km numeric(8, 1),
  note text,
  receipt_path text,
  voided_at timestamptz,
  void_reason text,
  milestone_id uuid,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_project_expenses_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id),
  -- A milestone with expenses cannot be removed (23503).
  constraint fk_project_expenses_milestone_id foreign key (tenant_id, project_id, milestone_id)
    references public.project_milestones (tenant_id, project_id, id),
  constraint fk_project_expenses_created_by foreign key (created_by) references auth.users (id) on delete set null,
  constraint uq_project_expenses_tenant_id_id unique (tenant_id, id),
  constraint chk_project_expenses_expense_date check (app.is_real_date(expense_date)),
  constraint chk_project_expenses_category check (category in ('materials', 'equipment_rental', 'subcontractor',
    'fuel_km', 'tools', 'disposal', 'permits_fees', 'other')),
  constraint chk_project_expenses_vendor
    check (vendor is null or (char_length(vendor) between 1 and 120 and app.is_trimmed(vendor))),
  constraint chk_project_expenses_amount_cents check (amount_cents > 0),
  constraint chk_project_expenses_gst_cents check (gst_cents >= 0),
  constraint chk_project_expenses_km check (km between 0 and 999999.9),
  constraint chk_project_expenses_km_fuel check (km is null or category = 'fuel_km'),
  constraint chk_project_expenses_note
    check (note is null or (char_length(note) between 1 and 500 and app.is_trimmed(note))),
  -- {company}/{expense}/{file}: the receipt of this very expense.
  constraint chk_project_expenses_receipt_path check (receipt_path is null
    or (split_part(receipt_path, '/', 1) = tenant_id::text and split_part(receipt_path, '/', 2) = id::text
      and receipt_path ~ '^[0-9a-f-]{36}/[0-9a-f-]{36}/[A-Za-z0-9._-]{1,80}$')),
  constraint chk_project_expenses_void_reason
    check (void_reason is null or char_length(btrim(void_reason)) between 3 and 500),
  constraint chk_project_expenses_voided check ((voided_at is null) = (void_reason is null))
);
create index idx_project_expenses_tenant_id_project_id_expense_date
  on public.project_expenses (tenant_id, project_id, expense_date desc, created_at desc);
create index idx_project_expenses_milestone_id on public.project_expenses (milestone_id) where milestone_id is not null;
alter table public.project_expenses enable row level security;

create trigger trg_project_expenses_updated_at before update on public.project_expenses
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- pay rates and burden

create table public.member_pay_rates (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  member_id uuid not null,
  effective_from date not null,
  rate_cents bigint not null,
  note text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_member_pay_rates_member_id foreign key (tenant_id, member_id)
    references public.memberships (tenant_id, id),
  constraint uq_member_pay_rates_member_id_effective_from unique (member_id, effective_from),
  constraint chk_member_pay_rates_effective_from check (app.is_real_date(effective_from)),
  constraint chk_member_pay_rates_rate_cents check (rate_cents between 1 and 100000),
  constraint chk_member_pay_rates_note
    check (note is null or (char_length(note) between 1 and 200 and app.is_trimmed(note)))
);
create index idx_member_pay_rates_tenant_id_member_id_effective_from
  on public.member_pay_rates (tenant_id, member_id, effective_from desc);
alter table public.member_pay_rates enable row level security;

create trigger trg_member_pay_rates_updated_at before update on public.member_pay_rates
  for each row execute function app.touch_updated_at();

create table public.labour_burden_rates (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  effective_from date not null,
  burden_bp integer not null,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_labour_burden_rates_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint uq_labour_burden_rates_tenant_id_effective_from unique (tenant_id, effective_from),
  constraint chk_labour_burden_rates_effective_from check (app.is_real_date(effective_from)),
  constraint chk_labour_burden_rates_burden_bp check (burden_bp between 0 and 10000)
);
alter table public.labour_burden_rates enable row level security;

create trigger trg_labour_burden_rates_updated_at before update on public.labour_burden_rates
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- site checks

create table public.site_check_settings (
  tenant_id uuid primary key,
  mode text not null default 'off',
  enforcement text not null default 'flag',
  default_radius_m integer not null default 150,
  updated_at timestamptz not null default now(),
  constraint fk_site_check_settings_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_site_check_settings_mode check (mode in ('off', 'gps', 'tag', 'gps_or_tag')),
  constraint chk_site_check_settings_enforcement check (enforcement in ('flag', 'block')),
  constraint chk_site_check_settings_default_radius_m check (default_radius_m between 50 and 1000)
);
alter table public.site_check_settings enable row level security;

create trigger trg_site_check_settings_updated_at before update on public.site_check_settings
  for each row execute function app.touch_updated_at();

-- Tags are programmed by the admin phone; the key they sign taps with never
-- leaves the backend (column rights below).
create table public.site_tags (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  project_site_id uuid not null,
  label text not null,
  status text not null default 'pending',
  tag_uid text,
  key_material bytea,
  max_counter bigint not null default 0,
  last_used_at timestamptz,
  activated_at timestamptz,
  retired_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_site_tags_project_site_id foreign key (tenant_id, project_site_id)
    references public.project_sites (tenant_id, id) on delete cascade,
  constraint uq_site_tags_tenant_id_id unique (tenant_id, id),
  constraint chk_site_tags_label check (char_length(label) between 1 and 60 and app.is_trimmed(label)),
  constraint chk_site_tags_status check (status in ('active', 'pending', 'retired')),
  constraint chk_site_tags_tag_uid check (tag_uid ~ '^[0-9A-Fa-f]{2,64}$'),
  constraint chk_site_tags_max_counter check (max_counter >= 0),
  constraint chk_site_tags_retired check ((status = 'retired') = (retired_at is not null))
);
-- One physical tag serves one site at a time.
create unique index uq_site_tags_tag_uid_live on public.site_tags (lower(tag_uid))
  where status <> 'retired' and tag_uid is not null;
create index idx_site_tags_tenant_id_project_site_id_created_at
  on public.site_tags (tenant_id, project_site_id, created_at desc);
alter table public.site_tags enable row level security;

create trigger trg_site_tags_updated_at before update on public.site_tags
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- column rights

revoke select on public.project_milestones from anon, authenticated;
grant select (id, tenant_id, project_id, name, sort, status, start_date, end_date, is_current, created_at, updated_at)
  on public.project_milestones to authenticated;

revoke select on public.site_tags from anon, authenticated;
grant select (id, tenant_id, project_site_id, label, status, tag_uid, max_counter, last_used_at, activated_at,
  retired_at, created_at, updated_at) on public.site_tags to authenticated;

-- ---------------------------------------------------------------- policies

create policy "owners and office read their company's milestones" on public.project_milestones
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's expenses" on public.project_expenses
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

-- Pay is the owner's alone.
create policy "owners read their company's pay rates" on public.member_pay_rates
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(4))::uuid[]));

create policy "owners read their company's labour burden" on public.labour_burden_rates
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(4))::uuid[]));

create policy "owners and office read their company's site check setting" on public.site_check_settings
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's site tags" on public.site_tags
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
