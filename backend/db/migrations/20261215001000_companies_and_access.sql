-- Companies, the people in them and the access helpers that every row
-- security policy goes through.
--
-- Access model: a person's rights in a company come only from an active
-- `memberships` row; the role ranks are owner 4, office 3, foreman 2,
-- worker 1. Policies never call a helper per row: they compare `tenant_id`
-- with an array that a `security definer` helper computes once per query
-- (`(select app.member_tenants(n))` is planned as an init plan), so a list of
-- a million rows costs the same as the query without row security.

create schema if not exists app;
grant usage on schema app to anon, authenticated, service_role;

-- Trigram indexes serve the lists' `ilike '%term%'` searches.
create extension if not exists pg_trgm with schema extensions;

-- ---------------------------------------------------------------- shared pieces

create function app.role_rank(p_role text) returns integer
language sql immutable parallel safe
set search_path = ''
as $$
  select case p_role
    when 'owner' then 4
    when 'office' then 3
    when 'foreman' then 2
    when 'worker' then 1
    else 0
  end
$$;

create function app.touch_updated_at() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  new.updated_at := now();
  return new;
end
$$;

-- ---------------------------------------------------------------- tenants

create table public.tenants (
  id uuid primary key default gen_random_uuid(),
  name text not null,
  status text not null default 'active',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint chk_tenants_name check (char_length(btrim(name)) between 1 and 200),
  constraint chk_tenants_status check (status in ('active', 'suspended', 'closed'))
);
alter table public.tenants enable row level security;

create trigger trg_tenants_updated_at before update on public.tenants
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- workers

-- A person's trade in one company; memberships point here through worker_id.
create table public.workers (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  trade text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_workers_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint uq_workers_tenant_id_id unique (tenant_id, id),
  constraint chk_workers_trade check (trade is null or char_length(trade) <= 60)
);
alter table public.workers enable row level security;

create trigger trg_workers_updated_at before update on public.workers
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- memberships

create table public.memberships (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  user_id uuid not null,
  role text not null,
  status text not null default 'active',
  inactive_since timestamptz,
  worker_id uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_memberships_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_memberships_user_id foreign key (user_id) references auth.users (id) on delete cascade,
  constraint fk_memberships_worker_id foreign key (tenant_id, worker_id)
    references public.workers (tenant_id, id) on delete set null (worker_id),
  constraint uq_memberships_tenant_id_user_id unique (tenant_id, user_id),
  constraint uq_memberships_tenant_id_id unique (tenant_id, id),
  constraint uq_memberships_worker_id unique (worker_id),
  constraint chk_memberships_role check (role in ('owner', 'office', 'foreman', 'worker')),
  constraint chk_memberships_status check (status in ('active', 'removed', 'suspended'))
);
create index idx_memberships_user_id on public.memberships (user_id);
alter table public.memberships enable row level security;

create trigger trg_memberships_updated_at before update on public.memberships
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- modules and branding

create table public.tenant_modules (
  tenant_id uuid not null,
  module text not null,
  enabled boolean not null default false,
  updated_at timestamptz not null default now(),
  constraint pk_tenant_modules primary key (tenant_id, module),
  constraint fk_tenant_modules_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_tenant_modules_module check (module in ('time_hours', 'crm', 'billing', 'field_safety'))
);
alter table public.tenant_modules enable row level security;

create trigger trg_tenant_modules_updated_at before update on public.tenant_modules
  for each row execute function app.touch_updated_at();

create table public.tenant_branding (
  tenant_id uuid primary key,
  logo_png text,
  updated_at timestamptz not null default now(),
  constraint fk_tenant_branding_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade
);
alter table public.tenant_branding enable row level security;

create trigger trg_tenant_branding_updated_at before update on public.tenant_branding
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- profiles

-- The name and phone a company knows a member by; one per membership.
create table public.profiles (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  member_id uuid not null,
  user_id uuid,
  display_name text not null,
  phone text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_profiles_member_id foreign key (tenant_id, member_id)
    references public.memberships (tenant_id, id) on delete cascade,
  constraint fk_profiles_user_id foreign key (user_id) references auth.users (id) on delete set null,
  constraint uq_profiles_member_id unique (member_id),
  constraint chk_profiles_display_name check (char_length(btrim(display_name)) between 1 and 120),
  constraint chk_profiles_phone check (phone is null or char_length(phone) <= 40)
);
create index idx_profiles_tenant_id_display_name on public.profiles (tenant_id, display_name, id);
create index idx_profiles_display_name_trgm on public.profiles using gin (display_name extensions.gin_trgm_ops);
create index idx_profiles_user_id on public.profiles (user_id);
alter table public.profiles enable row level security;

create trigger trg_profiles_updated_at before update on public.profiles
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- invites

-- The link token is never stored: only its SHA-256 (hex), which the page
-- cannot read (column rights below).
create table public.invites (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  email text not null,
  display_name text not null,
  role text not null,
  token_hash text not null,
  invited_by uuid,
  created_at timestamptz not null default now(),
  sent_at timestamptz,
  send_count integer not null default 0,
  expires_at timestamptz not null default now() + interval '7 days',
  redeemed_at timestamptz,
  redeemed_by uuid,
  revoked_at timestamptz,
  constraint fk_invites_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_invites_invited_by foreign key (invited_by) references auth.users (id) on delete set null,
  constraint fk_invites_redeemed_by foreign key (redeemed_by) references auth.users (id) on delete set null,
  constraint uq_invites_tenant_id_id unique (tenant_id, id),
  constraint uq_invites_token_hash unique (token_hash),
  constraint chk_invites_email check (email = lower(btrim(email)) and char_length(email) between 3 and 254
    and position('@' in email) > 1),
  constraint chk_invites_display_name check (char_length(btrim(display_name)) between 1 and 120),
  constraint chk_invites_role check (role in ('owner', 'office', 'foreman', 'worker')),
  constraint chk_invites_token_hash check (token_hash ~ '^[0-9a-f]{64}$'),
  constraint chk_invites_send_count check (send_count >= 0)
);
create index idx_invites_tenant_id_created_at on public.invites (tenant_id, created_at desc);
create index idx_invites_email on public.invites (email);
alter table public.invites enable row level security;

revoke select, insert, update, delete on public.invites from anon, authenticated;
grant select (id, tenant_id, email, display_name, role, invited_by, created_at, sent_at, send_count,
  expires_at, redeemed_at, revoked_at) on public.invites to authenticated;

-- ---------------------------------------------------------------- access helpers

-- The caller's active role rank in one company, 0 when none. Database
-- functions check it first; policies use member_tenants instead.
create function app.member_role(p_tenant_id uuid) returns integer
language sql stable security definer
set search_path = ''
as $$
  select coalesce(max(app.role_rank(m.role)), 0)
  from public.memberships m
  where m.tenant_id = p_tenant_id
    and m.user_id = auth.uid()
    and m.status = 'active'
$$;

-- The companies where the caller's active role rank is at least p_min_rank.
create function app.member_tenants(p_min_rank integer) returns uuid[]
language sql stable security definer
set search_path = ''
as $$
  select coalesce(array_agg(m.tenant_id), '{}')
  from public.memberships m
  where m.user_id = auth.uid()
    and m.status = 'active'
    and app.role_rank(m.role) >= p_min_rank
$$;

revoke execute on function app.role_rank(text), app.member_role(uuid), app.member_tenants(integer),
  app.touch_updated_at() from public;
grant execute on function app.role_rank(text), app.member_role(uuid), app.member_tenants(integer)
  to authenticated, service_role;

-- ---------------------------------------------------------------- policies

create policy "members read their companies" on public.tenants
  for select to authenticated
  using (id = any ((select app.member_tenants(1))::uuid[]));

create policy "people read their own memberships" on public.memberships
  for select to authenticated
  using (user_id = (select auth.uid()));

create policy "owners and office read their company's memberships" on public.memberships
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's trades" on public.workers
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "office app users read their company's modules" on public.tenant_modules
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(2))::uuid[]));

create policy "office app users read their company's logo" on public.tenant_branding
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(2))::uuid[]));

create policy "owners and office read their company's profiles" on public.profiles
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's invites" on public.invites
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
