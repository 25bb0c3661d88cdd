-- What the project form sends, held by the database too: trimmed names and
-- texts, blanks stored as null, cleaned hazard lines and a well-formed
-- address object. And the first part of the forms that crews send, which the
-- projects list reads to tell whether a site's hazard assessment came in today.

-- ---------------------------------------------------------------- checks

-- A text as the page stores it: no white space at either end. Only ASCII white
-- space is tested, so whatever the page's own trim leaves always passes.
create function app.is_trimmed(p_text text) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select p_text !~ '^[ \t\n\r\f\v]|[ \t\n\r\f\v]$'
$$;

-- Hazard lines as the form cleans them: one line each, single spaces, trimmed.
create function app.hazards_clean(p_hazards text[]) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select not exists (
    select 1 from unnest(p_hazards) h
    where not app.is_trimmed(h) or h ~ '[\t\n\r\f\v]|  '
  )
$$;

-- The address object of a site: only the five address fields, each a text,
-- and a province that is one of the thirteen codes or empty.
create function app.address_parts_fit(p_parts jsonb) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select jsonb_typeof(p_parts) = 'object'
    and not exists (
      select 1 from jsonb_each(p_parts) f
      where f.key not in ('line1', 'line2', 'city', 'province', 'postal_code')
        or jsonb_typeof(f.value) <> 'string'
    )
    and coalesce(p_parts ->> 'province', '') in
      ('', 'AB', 'BC', 'MB', 'NB', 'NL', 'NS', 'NT', 'NU', 'ON', 'PE', 'QC', 'SK', 'YT')
$$;

revoke execute on function app.is_trimmed(text), app.hazards_clean(text[]), app.address_parts_fit(jsonb)
  from public;
grant execute on function app.is_trimmed(text), app.hazards_clean(text[]), app.address_parts_fit(jsonb)
  to anon, authenticated, service_role;

alter table public.projects
  add constraint chk_projects_name_trimmed check (app.is_trimmed(name)),
  add constraint chk_projects_permit_number_stored
    check (permit_number is null or (permit_number <> '' and app.is_trimmed(permit_number))),
  add constraint chk_projects_notes_stored
    check (notes is null or (notes <> '' and app.is_trimmed(notes)));

-- contact_name may be empty: an empty name (not null) means the site has
-- moved from the older free-text contact to the separate fields.
alter table public.project_sites
  add constraint chk_project_sites_name_trimmed check (app.is_trimmed(name)),
  add constraint chk_project_sites_known_hazards_clean check (app.hazards_clean(known_hazards)),
  add constraint chk_project_sites_address_parts_fit
    check (address_parts is null or app.address_parts_fit(address_parts)),
  add constraint chk_project_sites_site_address_stored
    check (site_address is null or (site_address <> '' and app.is_trimmed(site_address))),
  add constraint chk_project_sites_site_contact_stored
    check (site_contact is null or (site_contact <> '' and app.is_trimmed(site_contact)));

-- ---------------------------------------------------------------- field records

-- One row per form received from the phones; the safety side adds the form's
-- author, payload and transport columns. Written only by database functions.
create table public.field_records (
  id uuid primary key,
  tenant_id uuid not null,
  project_id uuid,
  record_type text not null,
  received_at timestamptz not null default now(),
  constraint fk_field_records_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_field_records_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id),
  constraint chk_field_records_record_type
    check (record_type in ('flha', 'toolbox', 'incident', 'inspection', 'doc_ack', 'punch'))
);
-- The projects list asks "which of these projects got an FLHA since midnight".
create index idx_field_records_tenant_id_record_type_received_at
  on public.field_records (tenant_id, record_type, received_at);
create index idx_field_records_project_id_received_at on public.field_records (project_id, received_at);
alter table public.field_records enable row level security;

revoke insert, update, delete, truncate on public.field_records from anon, authenticated;

create policy "owners and office read their company's field records" on public.field_records
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
