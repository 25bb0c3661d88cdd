-- Crew hours from the grid and the phones to payroll: hours lines, clock-ins
-- and the taps that verified them, the crew a foreman types for, the company's
-- pay-period setting, payroll ids, stored exports and the log of approvals and
-- reopenings.
--
-- Written only by database functions, the phone side and the backend's jobs.

-- ---------------------------------------------------------------- exports

-- One stored payroll export; `rows` rebuilds the same CSV file.
create table public.time_exports (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  period_start date not null,
  period_end date not null,
  entry_count integer not null,
  total_hours numeric(10, 2) not null,
  rows jsonb not null default '[]',
  created_by uuid,
  created_at timestamptz not null default now(),
  constraint fk_time_exports_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_time_exports_created_by foreign key (created_by) references auth.users (id) on delete set null,
  constraint uq_time_exports_tenant_id_id unique (tenant_id, id),
  constraint chk_time_exports_period check (period_end >= period_start and app.is_real_date(period_start)
    and app.is_real_date(period_end)),
  constraint chk_time_exports_entry_count check (entry_count >= 0),
  constraint chk_time_exports_total_hours check (total_hours >= 0),
  constraint chk_time_exports_rows check (jsonb_typeof(rows) = 'array')
);
create index idx_time_exports_tenant_id_created_at on public.time_exports (tenant_id, created_at desc);
alter table public.time_exports enable row level security;

-- ---------------------------------------------------------------- hours lines

-- One line per person, project and day. Waiting lines are `entered`; owner
-- and office lines are written `approved` at once.
create table public.time_entries (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  member_id uuid not null,
  project_id uuid not null,
  work_date date not null,
  hours numeric(4, 2) not null,
  note text,
  status text not null default 'entered',
  source text not null,
  export_id uuid,
  milestone_id uuid,
  entered_by uuid,
  approved_by uuid,
  approved_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_time_entries_member_id foreign key (tenant_id, member_id)
    references public.memberships (tenant_id, id),
  constraint fk_time_entries_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id),
  -- A milestone with hours cannot be removed (23503).
  constraint fk_time_entries_milestone_id foreign key (tenant_id, project_id, milestone_id)
    references public.project_milestones (tenant_id, project_id, id),
  constraint fk_time_entries_export_id foreign key (tenant_id, export_id)
    references public.time_exports (tenant_id, id),
  constraint fk_time_entries_entered_by foreign key (entered_by) references auth.users (id) on delete set null,
  constraint fk_time_entries_approved_by foreign key (approved_by) references auth.users (id) on delete set null,
  constraint uq_time_entries_tenant_id_id unique (tenant_id, id),
  constraint uq_time_entries_member_id_project_id_work_date unique (member_id, project_id, work_date),
  constraint chk_time_entries_work_date check (app.is_real_date(work_date)),
  constraint chk_time_entries_hours check (hours > 0 and hours <= 24 and app.is_quarter_hours(hours)),
  constraint chk_time_entries_note check (char_length(note) <= 2000),
  constraint chk_time_entries_status check (status in ('entered', 'approved')),
  constraint chk_time_entries_source check (source in ('office', 'foreman', 'field')),
  -- Only approved lines go to payroll.
  constraint chk_time_entries_exported check (export_id is null or status = 'approved')
);
create index idx_time_entries_tenant_id_project_id_work_date on public.time_entries (tenant_id, project_id, work_date);
create index idx_time_entries_tenant_id_work_date on public.time_entries (tenant_id, work_date);
create index idx_time_entries_tenant_id_member_id_work_date on public.time_entries (tenant_id, member_id, work_date);
create index idx_time_entries_tenant_id_updated_at on public.time_entries (tenant_id, updated_at desc);
create index idx_time_entries_tenant_id_project_id_milestone_id_work_date
  on public.time_entries (tenant_id, project_id, milestone_id, work_date desc);
create index idx_time_entries_export_id on public.time_entries (export_id) where export_id is not null;
create index idx_time_entries_tenant_id_status_work_date on public.time_entries (tenant_id, status, work_date)
  where status = 'entered';
alter table public.time_entries enable row level security;

create trigger trg_time_entries_updated_at before update on public.time_entries
  for each row execute function app.touch_updated_at();

-- Which lines went into which export, kept when a line is reopened and
-- exported again.
create table public.time_export_entries (
  tenant_id uuid not null,
  export_id uuid not null,
  entry_id uuid not null,
  constraint pk_time_export_entries primary key (export_id, entry_id),
  constraint fk_time_export_entries_export_id foreign key (tenant_id, export_id)
    references public.time_exports (tenant_id, id) on delete cascade
);
create index idx_time_export_entries_entry_id on public.time_export_entries (entry_id);
alter table public.time_export_entries enable row level security;

-- Every approval, reopening and export of a line, with the reason given.
-- Lines may later be removed; their log stays.
create table public.hours_audit_log (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  entry_id uuid not null,
  member_id uuid,
  project_id uuid,
  work_date date,
  hours numeric(4, 2),
  action text not null,
  reason text,
  export_id uuid,
  by_user_id uuid,
  at timestamptz not null default now(),
  constraint fk_hours_audit_log_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_hours_audit_log_action check (action in ('approve', 'reopen', 'export')),
  constraint chk_hours_audit_log_reason check (reason is null or char_length(reason) <= 500),
  constraint chk_hours_audit_log_reopen_reason check (action <> 'reopen' or reason is not null)
);
create index idx_hours_audit_log_tenant_id_at on public.hours_audit_log (tenant_id, at desc);
create index idx_hours_audit_log_entry_id on public.hours_audit_log (entry_id);
alter table public.hours_audit_log enable row level security;

-- ---------------------------------------------------------------- clock-ins

create table public.time_punches (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  project_id uuid not null,
  subject_member_id uuid not null,
  kind text not null,
  punched_at timestamptz not null,
  work_date date not null,
  by_foreman boolean not null default false,
  by_member_id uuid,
  problems text[] not null default '{}',
  site_check_status text,
  site_distance_m integer,
  lat double precision,
  lng double precision,
  received_at timestamptz not null default now(),
  constraint fk_time_punches_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id),
  constraint fk_time_punches_subject_member_id foreign key (tenant_id, subject_member_id)
    references public.memberships (tenant_id, id),
  constraint fk_time_punches_by_member_id foreign key (tenant_id, by_member_id)
    references public.memberships (tenant_id, id),
  constraint uq_time_punches_tenant_id_id unique (tenant_id, id),
  constraint chk_time_punches_kind check (kind in ('in', 'out')),
  constraint chk_time_punches_work_date check (app.is_real_date(work_date)),
  constraint chk_time_punches_problems check (cardinality(problems) <= 20 and array_position(problems, null) is null),
  constraint chk_time_punches_site_check_status
    check (site_check_status is null or char_length(site_check_status) between 1 and 40),
  constraint chk_time_punches_site_distance_m check (site_distance_m >= 0),
  constraint chk_time_punches_location check ((lat is null) = (lng is null)),
  constraint chk_time_punches_lat check (lat between -90 and 90),
  constraint chk_time_punches_lng check (lng between -180 and 180)
);
create index idx_time_punches_tenant_id_project_id_work_date
  on public.time_punches (tenant_id, project_id, work_date, punched_at);
create index idx_time_punches_tenant_id_work_date_problems on public.time_punches (tenant_id, work_date, punched_at)
  where problems <> '{}';
create index idx_time_punches_tenant_id_punched_at on public.time_punches (tenant_id, punched_at desc);
create index idx_time_punches_subject_member_id_punched_at on public.time_punches (subject_member_id, punched_at);
alter table public.time_punches enable row level security;

-- A tap of a site tag; one with a punch verified that clock-in.
create table public.site_tag_taps (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  tag_id uuid not null,
  punch_id uuid,
  counter bigint,
  tapped_at timestamptz not null default now(),
  constraint fk_site_tag_taps_tag_id foreign key (tenant_id, tag_id)
    references public.site_tags (tenant_id, id) on delete cascade,
  constraint fk_site_tag_taps_punch_id foreign key (tenant_id, punch_id)
    references public.time_punches (tenant_id, id) on delete set null (punch_id),
  constraint chk_site_tag_taps_counter check (counter >= 0)
);
create index idx_site_tag_taps_tenant_id_tag_id on public.site_tag_taps (tenant_id, tag_id, tapped_at desc);
create index idx_site_tag_taps_punch_id on public.site_tag_taps (punch_id) where punch_id is not null;
alter table public.site_tag_taps enable row level security;

-- ---------------------------------------------------------------- settings and payroll ids

create table public.hours_settings (
  tenant_id uuid primary key,
  period_type text not null default 'biweekly',
  anchor_date date not null default '2026-01-04',
  overtime_rule text not null default 'bc',
  updated_at timestamptz not null default now(),
  constraint fk_hours_settings_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_hours_settings_period_type check (period_type in ('weekly', 'biweekly', 'semimonthly', 'monthly')),
  constraint chk_hours_settings_anchor_date check (app.is_real_date(anchor_date)),
  constraint chk_hours_settings_overtime_rule check (overtime_rule in ('bc', 'none'))
);
alter table public.hours_settings enable row level security;

create trigger trg_hours_settings_updated_at before update on public.hours_settings
  for each row execute function app.touch_updated_at();

-- A cleared employee id removes the row.
create table public.hours_people (
  tenant_id uuid not null,
  member_id uuid not null,
  employee_code text not null,
  updated_at timestamptz not null default now(),
  constraint pk_hours_people primary key (tenant_id, member_id),
  constraint fk_hours_people_member_id foreign key (tenant_id, member_id)
    references public.memberships (tenant_id, id) on delete cascade,
  constraint chk_hours_people_employee_code check (employee_code ~ '^[A-Za-z0-9._/-]{1,30}$')
);
alter table public.hours_people enable row level security;

create trigger trg_hours_people_updated_at before update on public.hours_people
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- foreman's reach

-- The members who are on a project that the caller is on as an active
-- foreman (or higher). A foreman sees their lines on other projects too, so
-- the grid can show that a day is already taken.
create function app.crew_of_assigned_projects() returns uuid[]
language sql stable security definer
set search_path = ''
as $$
  select coalesce(array_agg(distinct crew.member_id), '{}')
  from public.project_assignments crew
  where crew.project_id = any (app.assigned_projects())
$$;

revoke execute on function app.crew_of_assigned_projects() from public;
grant execute on function app.crew_of_assigned_projects() to authenticated, service_role;

-- The crew of each project, named: owners and office see their companies',
-- a foreman the crews of the projects they are on. The view reads the
-- tables with its owner's rights, so it filters by the caller itself; a
-- foreman still cannot read memberships or profiles directly.
create view public.crew_directory as
  select a.tenant_id, a.project_id, a.member_id, p.display_name
  from public.project_assignments a
  join public.memberships m on m.id = a.member_id and m.tenant_id = a.tenant_id
  left join public.profiles p on p.member_id = a.member_id and p.tenant_id = a.tenant_id
  where m.status = 'active'
    and (a.tenant_id = any ((select app.member_tenants(3))::uuid[])
      or a.project_id = any ((select app.assigned_projects())::uuid[]));

revoke all on public.crew_directory from anon, authenticated;
grant select on public.crew_directory to authenticated, service_role;

-- ---------------------------------------------------------------- rights

-- Backend bookkeeping: no page role reads or writes it.
revoke all on public.time_export_entries, public.hours_audit_log from anon, authenticated;

-- ---------------------------------------------------------------- policies

create policy "owners and office read their company's exports" on public.time_exports
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's hours lines" on public.time_entries
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "foremen read the hours lines of their projects' crews" on public.time_entries
  for select to authenticated
  using (project_id = any ((select app.assigned_projects())::uuid[])
    or member_id = any ((select app.crew_of_assigned_projects())::uuid[]));

create policy "owners and office read their company's clock-ins" on public.time_punches
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "foremen read the clock-ins of their projects" on public.time_punches
  for select to authenticated
  using (project_id = any ((select app.assigned_projects())::uuid[]));

create policy "owners and office read their company's tag taps" on public.site_tag_taps
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's hours setting" on public.hours_settings
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's payroll ids" on public.hours_people
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
