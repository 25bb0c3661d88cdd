-- What the phones send and what they are given: the safety library, the rest
-- of a received form (author, payload, transport), its photos, forms held for
-- review, office reviews, sign-offs, site notices with their reads, and the
-- morning reminder.
--
-- The office only reads these; its two decisions (quarantine, review) and
-- its publications go through database functions. The phone side writes the
-- rest.

-- ---------------------------------------------------------------- library

-- One row per published version; the backend counts versions per key.
create table public.library_templates (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  template_key text not null,
  record_type text not null,
  version integer not null,
  title text not null,
  body jsonb not null default '{}',
  is_current boolean not null default true,
  language text not null default 'en',
  created_by uuid,
  created_at timestamptz not null default now(),
  constraint fk_library_templates_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_library_templates_created_by foreign key (created_by) references auth.users (id) on delete set null,
  constraint uq_library_templates_tenant_id_id unique (tenant_id, id),
  constraint uq_library_templates_tenant_id_template_key_version unique (tenant_id, template_key, version),
  constraint chk_library_templates_template_key check (template_key ~ '^[a-z0-9][a-z0-9._-]{0,79}$'),
  constraint chk_library_templates_record_type check (record_type in ('orientation', 'swp', 'toolbox', 'inspection')),
  -- A company has one orientation, always under this key.
  constraint chk_library_templates_orientation_key
    check ((record_type = 'orientation') = (template_key = 'orientation')),
  constraint chk_library_templates_version check (version >= 1),
  constraint chk_library_templates_title check (char_length(btrim(title)) between 1 and 200),
  constraint chk_library_templates_body check (jsonb_typeof(body) = 'object'),
  constraint chk_library_templates_language check (language ~ '^[a-z]{2}$')
);
create unique index uq_library_templates_tenant_id_template_key_current
  on public.library_templates (tenant_id, template_key) where is_current;
create index idx_library_templates_tenant_id_record_type_current
  on public.library_templates (tenant_id, record_type, is_current);
alter table public.library_templates enable row level security;

-- ---------------------------------------------------------------- received forms

alter table public.field_records
  add column author_id uuid,
  add column author_member_id uuid,
  add column schema_version integer not null default 1,
  add column template_id uuid,
  add column template_version integer,
  add column template_current boolean,
  add column payload jsonb not null default '{}',
  add column status text not null default 'complete',
  add column submission_hash text,
  add column created_at_device timestamptz,
  add column device_time_verified boolean not null default false,
  add column time_zone text,
  add column supersedes_op_id uuid,
  add constraint fk_field_records_author_id foreign key (author_id) references auth.users (id) on delete set null,
  add constraint fk_field_records_author_member_id foreign key (tenant_id, author_member_id)
    references public.memberships (tenant_id, id),
  add constraint fk_field_records_template_id foreign key (tenant_id, template_id)
    references public.library_templates (tenant_id, id),
  add constraint uq_field_records_tenant_id_id unique (tenant_id, id),
  add constraint chk_field_records_schema_version check (schema_version >= 1),
  add constraint chk_field_records_template_version check (template_version >= 1),
  add constraint chk_field_records_payload check (jsonb_typeof(payload) = 'object'),
  add constraint chk_field_records_status check (status in ('pending', 'complete')),
  add constraint chk_field_records_submission_hash check (char_length(submission_hash) between 1 and 128),
  add constraint chk_field_records_time_zone check (char_length(time_zone) <= 64);
create index idx_field_records_tenant_id_received_at on public.field_records (tenant_id, received_at desc, id);
create index idx_field_records_template_id on public.field_records (template_id) where template_id is not null;
create index idx_field_records_supersedes_op_id on public.field_records (supersedes_op_id)
  where supersedes_op_id is not null;

-- One declared photo of a form. The form may still be held for review, so
-- the photo names its form id without a foreign key.
create table public.field_attachments (
  id uuid primary key,
  tenant_id uuid not null,
  op_id uuid not null,
  author_id uuid,
  state text not null default 'pending',
  mime text,
  storage_path text not null,
  size_bytes bigint,
  created_at timestamptz not null default now(),
  finalized_at timestamptz,
  finalize_failures integer not null default 0,
  last_finalize_error text,
  constraint fk_field_attachments_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_field_attachments_author_id foreign key (author_id) references auth.users (id) on delete set null,
  constraint uq_field_attachments_storage_path unique (storage_path),
  constraint chk_field_attachments_state check (state in ('pending', 'complete', 'quarantined')),
  constraint chk_field_attachments_mime check (char_length(mime) between 3 and 100),
  -- {company}/{form}/{photo}: the photo of this very form.
  constraint chk_field_attachments_storage_path
    check (storage_path = tenant_id::text || '/' || op_id::text || '/' || id::text),
  constraint chk_field_attachments_size_bytes check (size_bytes >= 0),
  constraint chk_field_attachments_finalize_failures check (finalize_failures >= 0),
  constraint chk_field_attachments_last_finalize_error check (char_length(last_finalize_error) <= 1000)
);
create index idx_field_attachments_tenant_id_op_id on public.field_attachments (tenant_id, op_id, created_at);
create index idx_field_attachments_pending on public.field_attachments (created_at) where state = 'pending';
alter table public.field_attachments enable row level security;

-- Forms the backend would not take as they came (for example from someone
-- no longer on the project) wait here for the office's decision. An
-- accepted form becomes a field record under the same form id.
create table public.field_quarantine (
  id uuid primary key,
  tenant_id uuid not null,
  author_id uuid,
  project_id uuid,
  envelope jsonb not null,
  reason text,
  created_at_device timestamptz,
  received_at timestamptz not null default now(),
  submission_hash text,
  review_status text not null default 'pending',
  review_note text,
  reviewed_by uuid,
  reviewed_at timestamptz,
  constraint fk_field_quarantine_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_field_quarantine_author_id foreign key (author_id) references auth.users (id) on delete set null,
  constraint fk_field_quarantine_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id),
  constraint fk_field_quarantine_reviewed_by foreign key (reviewed_by) references auth.users (id) on delete set null,
  constraint chk_field_quarantine_envelope check (jsonb_typeof(envelope) = 'object'),
  constraint chk_field_quarantine_reason check (char_length(reason) <= 500),
  constraint chk_field_quarantine_submission_hash check (char_length(submission_hash) between 1 and 128),
  constraint chk_field_quarantine_review_status check (review_status in ('pending', 'accepted', 'rejected')),
  constraint chk_field_quarantine_review_note check (char_length(review_note) <= 2000),
  constraint chk_field_quarantine_reviewed check ((review_status = 'pending') = (reviewed_at is null))
);
create index idx_field_quarantine_tenant_id_received_at on public.field_quarantine (tenant_id, received_at desc);
alter table public.field_quarantine enable row level security;

-- The office's review of a form: one per form, never changed.
create table public.field_reviews (
  tenant_id uuid not null,
  op_id uuid not null,
  note text,
  reviewed_by uuid,
  reviewer_member_id uuid,
  reviewed_at timestamptz not null default now(),
  constraint pk_field_reviews primary key (op_id),
  constraint fk_field_reviews_op_id foreign key (tenant_id, op_id)
    references public.field_records (tenant_id, id) on delete cascade,
  constraint fk_field_reviews_reviewed_by foreign key (reviewed_by) references auth.users (id) on delete set null,
  constraint fk_field_reviews_reviewer_member_id foreign key (tenant_id, reviewer_member_id)
    references public.memberships (tenant_id, id) on delete set null (reviewer_member_id),
  constraint uq_field_reviews_tenant_id_op_id unique (tenant_id, op_id),
  constraint chk_field_reviews_note check (app.text_fits(note, 2000))
);
alter table public.field_reviews enable row level security;

create function app.keep_field_review() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if new.op_id <> old.op_id or new.tenant_id <> old.tenant_id or new.note is distinct from old.note
    or new.reviewed_at <> old.reviewed_at then
    raise exception 'A review cannot be changed once made.' using errcode = '23514';
  end if;
  return new;
end
$$;
revoke execute on function app.keep_field_review() from public;

create trigger trg_field_reviews_keep before update on public.field_reviews
  for each row execute function app.keep_field_review();

-- ---------------------------------------------------------------- sign-offs

create table public.member_acks (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  member_id uuid not null,
  template_key text not null,
  doc_kind text not null,
  version integer not null,
  op_id uuid,
  signed_at timestamptz not null default now(),
  constraint fk_member_acks_member_id foreign key (tenant_id, member_id)
    references public.memberships (tenant_id, id) on delete cascade,
  constraint uq_member_acks_member_id_template_key_version unique (member_id, template_key, version),
  constraint chk_member_acks_template_key check (template_key ~ '^[a-z0-9][a-z0-9._-]{0,79}$'),
  constraint chk_member_acks_doc_kind check (doc_kind in ('orientation', 'swp', 'toolbox', 'inspection')),
  constraint chk_member_acks_version check (version >= 1)
);
create index idx_member_acks_tenant_id_member_id on public.member_acks (tenant_id, member_id, template_key);
alter table public.member_acks enable row level security;

-- ---------------------------------------------------------------- notices

create table public.site_notices (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  title text not null,
  body text not null,
  category text not null,
  pinned boolean not null default false,
  expires_at timestamptz,
  push_requested boolean not null default false,
  created_by uuid,
  created_at timestamptz not null default now(),
  withdrawn_at timestamptz,
  constraint fk_site_notices_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_site_notices_created_by foreign key (tenant_id, created_by)
    references public.memberships (tenant_id, id) on delete set null (created_by),
  constraint uq_site_notices_tenant_id_id unique (tenant_id, id),
  constraint chk_site_notices_title check (char_length(btrim(title)) between 1 and 200),
  constraint chk_site_notices_body check (char_length(btrim(body)) between 1 and 4000),
  constraint chk_site_notices_category check (category in ('safety', 'schedule', 'general'))
);
create index idx_site_notices_tenant_id_created_at on public.site_notices (tenant_id, created_at desc);
alter table public.site_notices enable row level security;

-- Who tapped "I have read this" on a notice; the office sees it through
-- notice_readers.
create table public.notice_reads (
  tenant_id uuid not null,
  notice_id uuid not null,
  member_id uuid not null,
  read_at timestamptz not null default now(),
  constraint pk_notice_reads primary key (notice_id, member_id),
  constraint fk_notice_reads_notice_id foreign key (tenant_id, notice_id)
    references public.site_notices (tenant_id, id) on delete cascade,
  constraint fk_notice_reads_member_id foreign key (tenant_id, member_id)
    references public.memberships (tenant_id, id) on delete cascade
);
create index idx_notice_reads_member_id on public.notice_reads (member_id);
alter table public.notice_reads enable row level security;

-- When the morning reminder goes to crews' phones; no row means 07:15.
create table public.safety_settings (
  tenant_id uuid primary key,
  morning_time time not null default '07:15',
  updated_at timestamptz not null default now(),
  constraint fk_safety_settings_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_safety_settings_morning_time check (morning_time between '05:00' and '09:45'
    and extract(minute from morning_time)::integer % 5 = 0 and extract(second from morning_time) = 0)
);
alter table public.safety_settings enable row level security;

create trigger trg_safety_settings_updated_at before update on public.safety_settings
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- rights

-- Backend bookkeeping: no page role reads or writes it.
revoke all on public.notice_reads from anon, authenticated;

-- ---------------------------------------------------------------- policies

create policy "owners and office read their company's safety library" on public.library_templates
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's form photos" on public.field_attachments
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's held forms" on public.field_quarantine
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's reviews" on public.field_reviews
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's sign-offs" on public.member_acks
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's notices" on public.site_notices
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's reminder time" on public.safety_settings
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
