-- The sales side: leads and their timeline, lead e-mails with the consent and
-- do-not-contact lists they obey, the lead profile and e-mail templates, and
-- the lead engine's own tables: city permit feeds shared by every company,
-- each company's view of those permits, and the builder contact search.
--
-- The page writes `leads` directly (owners and office); everything else only
-- through database functions and the backend's jobs.

-- ---------------------------------------------------------------- checks

-- A lead profile keyword: 2 to 40 lower-case letters and digits, with spaces,
-- apostrophes, slashes and hyphens inside.
create function app.is_keyword(p_word text) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select char_length(p_word) between 2 and 40 and p_word ~ '^[a-z0-9]([a-z0-9 ''/-]*[a-z0-9])?$'
$$;

-- The words that add points: at most 60, each a keyword worth 1 to 10.
create function app.keyword_points_fit(p_map jsonb) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select jsonb_typeof(p_map) = 'object'
    and (select count(*) from jsonb_each(p_map)) <= 60
    and not exists (
      select 1 from jsonb_each(p_map) k
      where not app.is_keyword(k.key)
        or jsonb_typeof(k.value) <> 'number'
        or (k.value)::numeric not in (1, 2, 3, 4, 5, 6, 7, 8, 9, 10)
    )
$$;

-- The words that hide a permit: at most 60 keywords.
create function app.keywords_fit(p_words text[]) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select cardinality(p_words) <= 60
    and not exists (select 1 from unnest(p_words) w where w is null or not app.is_keyword(w))
$$;

-- The smallest permit value per city feed: whole cents, 0 or more.
create function app.min_values_fit(p_map jsonb) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select jsonb_typeof(p_map) = 'object'
    and not exists (
      select 1 from jsonb_each(p_map) k
      where jsonb_typeof(k.value) <> 'number' or (k.value)::numeric < 0 or (k.value)::numeric <> trunc((k.value)::numeric)
    )
$$;

-- An e-mail address as stored: lower case, trimmed, one "@".
create function app.is_email(p_text text) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select char_length(p_text) between 3 and 254 and p_text = lower(btrim(p_text)) and p_text ~ '^[^@\s]+@[^@\s]+$'
$$;

revoke execute on function app.is_keyword(text), app.keyword_points_fit(jsonb), app.keywords_fit(text[]),
  app.min_values_fit(jsonb), app.is_email(text) from public;
grant execute on function app.is_keyword(text), app.keyword_points_fit(jsonb), app.keywords_fit(text[]),
  app.min_values_fit(jsonb), app.is_email(text) to anon, authenticated, service_role;

-- ---------------------------------------------------------------- leads

create table public.leads (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  name text not null,
  status text not null default 'new',
  customer_id uuid,
  site_address text,
  address_parts jsonb,
  job_type text,
  est_sqft integer,
  est_value_cents bigint,
  source text,
  bid_due_on date,
  follow_up_on date,
  owner_member_id uuid,
  project_id uuid,
  contact_name text,
  contact_email text,
  contact_phone text,
  permit_snapshot jsonb,
  next_action text,
  probability_pct integer,
  bid_cents bigint,
  lost_reason text,
  first_contact_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_leads_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  -- A customer with leads cannot be deleted (23503).
  constraint fk_leads_customer_id foreign key (tenant_id, customer_id) references public.customers (tenant_id, id),
  constraint fk_leads_owner_member_id foreign key (tenant_id, owner_member_id)
    references public.memberships (tenant_id, id) on delete set null (owner_member_id),
  constraint fk_leads_project_id foreign key (tenant_id, project_id)
    references public.projects (tenant_id, id) on delete set null (project_id),
  constraint uq_leads_tenant_id_id unique (tenant_id, id),
  constraint chk_leads_name check (char_length(btrim(name)) between 1 and 200 and app.is_trimmed(name)),
  constraint chk_leads_status check (status in ('new', 'contacted', 'quoted', 'won', 'lost')),
  constraint chk_leads_won_with_project check (project_id is null or status = 'won'),
  constraint chk_leads_site_address check (app.text_fits(site_address, 300)),
  constraint chk_leads_address_parts check (address_parts is null or app.address_parts_fit(address_parts)),
  constraint chk_leads_job_type check (job_type in ('single_family', 'multi_family', 'commercial', 'other')),
  constraint chk_leads_est_sqft check (est_sqft between 1 and 10000000),
  constraint chk_leads_est_value_cents check (est_value_cents >= 0),
  constraint chk_leads_source check (source in ('referral', 'repeat_gc', 'website', 'permit', 'other')),
  constraint chk_leads_bid_due_on check (app.is_real_date(bid_due_on)),
  constraint chk_leads_follow_up_on check (app.is_real_date(follow_up_on)),
  constraint chk_leads_contact_name check (app.text_fits(contact_name, 100)),
  -- The stored form keeps the local part's case; only the domain is lower case.
  constraint chk_leads_contact_email check (app.text_fits(contact_email, 254)),
  constraint chk_leads_contact_phone check (app.text_fits(contact_phone, 40)),
  constraint chk_leads_permit_snapshot check (permit_snapshot is null or jsonb_typeof(permit_snapshot) = 'object'),
  constraint chk_leads_next_action check (char_length(next_action) <= 200),
  constraint chk_leads_probability_pct check (probability_pct between 0 and 100),
  constraint chk_leads_bid_cents check (bid_cents between 0 and 100000000000),
  constraint chk_leads_lost_reason check (lost_reason in ('price', 'timing', 'went_elsewhere', 'no_reply', 'other'))
);
create index idx_leads_tenant_id_name on public.leads (tenant_id, name, id);
create index idx_leads_tenant_id_status_name on public.leads (tenant_id, status, name, id);
create index idx_leads_tenant_id_source_name on public.leads (tenant_id, source, name, id);
-- The list's sorts, each followed by id ascending: name, newest, oldest,
-- highest and lowest value (empty values last both ways).
create index idx_leads_tenant_id_created_at on public.leads (tenant_id, created_at, id);
create index idx_leads_tenant_id_created_at_desc on public.leads (tenant_id, created_at desc, id);
create index idx_leads_tenant_id_est_value_cents on public.leads (tenant_id, est_value_cents, id);
create index idx_leads_tenant_id_est_value_cents_desc on public.leads (tenant_id, est_value_cents desc nulls last, id);
create index idx_leads_tenant_id_follow_up_on on public.leads (tenant_id, follow_up_on, name);
create index idx_leads_tenant_id_status_created_at on public.leads (tenant_id, status, created_at);
create index idx_leads_name_trgm on public.leads using gin (name extensions.gin_trgm_ops);
create index idx_leads_customer_id on public.leads (customer_id) where customer_id is not null;
create index idx_leads_project_id on public.leads (project_id) where project_id is not null;
create index idx_leads_owner_member_id on public.leads (owner_member_id) where owner_member_id is not null;
alter table public.leads enable row level security;

create trigger trg_leads_updated_at before update on public.leads
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- e-mail

create table public.email_templates (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  name text not null,
  subject text not null,
  body text not null,
  active boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_email_templates_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint uq_email_templates_tenant_id_id unique (tenant_id, id),
  constraint chk_email_templates_name check (char_length(btrim(name)) between 1 and 100),
  constraint chk_email_templates_subject check (char_length(btrim(subject)) between 1 and 200),
  constraint chk_email_templates_body check (char_length(btrim(body)) between 1 and 5000)
);
create index idx_email_templates_tenant_id_name on public.email_templates (tenant_id, name);
alter table public.email_templates enable row level security;

create trigger trg_email_templates_updated_at before update on public.email_templates
  for each row execute function app.touch_updated_at();

-- Every e-mail to a lead's contact. The row stays when its lead is deleted:
-- it is the record of what was sent to whom.
create table public.lead_emails (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  lead_id uuid,
  template_id uuid,
  to_email text not null,
  subject text not null,
  body text not null,
  status text not null default 'queued',
  provider_id text,
  attempts integer not null default 0,
  last_error text,
  created_by_member_id uuid,
  created_at timestamptz not null default now(),
  sent_at timestamptz,
  updated_at timestamptz not null default now(),
  constraint fk_lead_emails_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_lead_emails_lead_id foreign key (tenant_id, lead_id)
    references public.leads (tenant_id, id) on delete set null (lead_id),
  constraint fk_lead_emails_template_id foreign key (tenant_id, template_id)
    references public.email_templates (tenant_id, id) on delete set null (template_id),
  constraint fk_lead_emails_created_by_member_id foreign key (tenant_id, created_by_member_id)
    references public.memberships (tenant_id, id) on delete set null (created_by_member_id),
  constraint uq_lead_emails_tenant_id_id unique (tenant_id, id),
  constraint chk_lead_emails_to_email check (app.is_email(to_email)),
  constraint chk_lead_emails_subject check (char_length(btrim(subject)) between 1 and 200),
  constraint chk_lead_emails_body check (char_length(btrim(body)) between 1 and 20000),
  constraint chk_lead_emails_status
    check (status in ('queued', 'sent', 'delivered', 'bounced', 'complained', 'failed')),
  constraint chk_lead_emails_provider_id check (char_length(provider_id) between 1 and 200),
  constraint chk_lead_emails_attempts check (attempts >= 0),
  constraint chk_lead_emails_last_error check (char_length(last_error) <= 1000)
);
create index idx_lead_emails_tenant_id_lead_id_created_at on public.lead_emails (tenant_id, lead_id, created_at desc);
create index idx_lead_emails_tenant_id_created_at on public.lead_emails (tenant_id, created_at);
create index idx_lead_emails_queued on public.lead_emails (created_at) where status = 'queued';
alter table public.lead_emails enable row level security;

create trigger trg_lead_emails_updated_at before update on public.lead_emails
  for each row execute function app.touch_updated_at();

-- The lead's timeline; it goes with its lead.
create table public.lead_activities (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  lead_id uuid not null,
  kind text not null,
  body text,
  outcome text,
  at timestamptz not null default now(),
  by_member_id uuid,
  email_id uuid,
  constraint fk_lead_activities_lead_id foreign key (tenant_id, lead_id)
    references public.leads (tenant_id, id) on delete cascade,
  constraint fk_lead_activities_by_member_id foreign key (tenant_id, by_member_id)
    references public.memberships (tenant_id, id) on delete set null (by_member_id),
  constraint fk_lead_activities_email_id foreign key (tenant_id, email_id)
    references public.lead_emails (tenant_id, id) on delete set null (email_id),
  constraint chk_lead_activities_kind
    check (kind in ('note', 'call', 'text', 'email_sent', 'visit', 'status_change', 'bid_sent')),
  constraint chk_lead_activities_body check (char_length(body) <= 4000),
  constraint chk_lead_activities_outcome check (char_length(outcome) <= 200)
);
create index idx_lead_activities_tenant_id_lead_id_at on public.lead_activities (tenant_id, lead_id, at desc);
alter table public.lead_activities enable row level security;

-- Who may be e-mailed, and on what basis.
create table public.contact_consents (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  channel text not null default 'email',
  value_normalized text not null,
  basis text not null,
  evidence text,
  expires_on date,
  recorded_by uuid,
  recorded_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_contact_consents_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_contact_consents_recorded_by foreign key (recorded_by) references auth.users (id) on delete set null,
  constraint uq_contact_consents_tenant_id_channel_value_normalized unique (tenant_id, channel, value_normalized),
  constraint chk_contact_consents_channel check (channel = 'email'),
  constraint chk_contact_consents_value_normalized check (app.is_email(value_normalized)),
  constraint chk_contact_consents_basis check (basis in ('published_business_contact', 'existing_business', 'express')),
  constraint chk_contact_consents_evidence check (char_length(evidence) <= 2000),
  constraint chk_contact_consents_expires_on check (app.is_real_date(expires_on)),
  -- Only an existing business relationship runs out.
  constraint chk_contact_consents_expiry check (expires_on is null or basis = 'existing_business')
);
alter table public.contact_consents enable row level security;

create trigger trg_contact_consents_updated_at before update on public.contact_consents
  for each row execute function app.touch_updated_at();

-- Addresses that must not be contacted; never removed from this app.
create table public.contact_suppressions (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  channel text not null default 'email',
  value_normalized text not null,
  reason text not null default 'manual',
  created_at timestamptz not null default now(),
  constraint fk_contact_suppressions_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint uq_contact_suppressions_tenant_id_channel_value_normalized unique (tenant_id, channel, value_normalized),
  constraint chk_contact_suppressions_channel check (channel = 'email'),
  constraint chk_contact_suppressions_value_normalized check (app.is_email(value_normalized)),
  constraint chk_contact_suppressions_reason check (reason in ('manual', 'unsubscribed', 'bounced', 'complained'))
);
alter table public.contact_suppressions enable row level security;

-- ---------------------------------------------------------------- lead profile

-- None until the company first saves its profile.
create table public.lead_profiles (
  tenant_id uuid primary key,
  preset text not null default 'framing',
  cities text[] not null,
  min_value_cents jsonb not null default '{}',
  include_keywords jsonb not null default '{}',
  exclude_keywords text[] not null default '{}',
  hot_at integer not null default 7,
  warm_at integer not null default 4,
  sender_name text,
  reply_to text,
  signature text,
  mailing_address text,
  updated_at timestamptz not null default now(),
  constraint fk_lead_profiles_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_lead_profiles_preset check (preset in ('framing', 'concrete', 'roofing', 'general', 'custom')),
  constraint chk_lead_profiles_cities check (cardinality(cities) between 1 and 100
    and array_position(cities, null) is null),
  constraint chk_lead_profiles_min_value_cents check (app.min_values_fit(min_value_cents)),
  constraint chk_lead_profiles_include_keywords check (app.keyword_points_fit(include_keywords)),
  constraint chk_lead_profiles_exclude_keywords check (app.keywords_fit(exclude_keywords)),
  constraint chk_lead_profiles_thresholds check (1 <= warm_at and warm_at < hot_at and hot_at <= 50),
  constraint chk_lead_profiles_sender_name check (app.text_fits(sender_name, 100)),
  constraint chk_lead_profiles_reply_to check (reply_to is null or app.is_email(reply_to)),
  constraint chk_lead_profiles_signature check (char_length(signature) <= 1000),
  constraint chk_lead_profiles_mailing_address check (char_length(btrim(mailing_address)) between 10 and 300)
);
alter table public.lead_profiles enable row level security;

create trigger trg_lead_profiles_updated_at before update on public.lead_profiles
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- lead engine: shared permits

-- City permit feeds and the permits they publish are public data, common to
-- every company; only the engine's functions read them.
create table public.permit_sources (
  id text primary key,
  city text not null,
  applications boolean not null default false,
  enabled boolean not null default true,
  state text not null default 'ok',
  attribution text,
  feed_url text,
  last_success_at timestamptz,
  last_error text,
  updated_at timestamptz not null default now(),
  constraint chk_permit_sources_id check (id ~ '^[a-z0-9][a-z0-9_-]{0,62}$'),
  constraint chk_permit_sources_city check (char_length(btrim(city)) between 1 and 100),
  constraint chk_permit_sources_state check (state in ('ok', 'delayed', 'off')),
  constraint chk_permit_sources_attribution check (char_length(attribution) <= 1000),
  constraint chk_permit_sources_last_error check (char_length(last_error) <= 1000)
);
alter table public.permit_sources enable row level security;

create trigger trg_permit_sources_updated_at before update on public.permit_sources
  for each row execute function app.touch_updated_at();

create table public.permits (
  id uuid primary key default gen_random_uuid(),
  source_id text not null,
  external_id text not null,
  permit_number text,
  address text not null,
  city text not null,
  issued_on date,
  stage text not null default 'build',
  value_cents bigint,
  units integer,
  zone_code text,
  work_description text,
  builder_business text,
  rebuild_issued boolean not null default false,
  source_url text,
  raw jsonb,
  first_seen_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_permits_source_id foreign key (source_id) references public.permit_sources (id),
  constraint uq_permits_source_id_external_id unique (source_id, external_id),
  constraint chk_permits_external_id check (char_length(external_id) between 1 and 200),
  constraint chk_permits_stage check (stage in ('build', 'demolition', 'application')),
  constraint chk_permits_value_cents check (value_cents >= 0),
  constraint chk_permits_units check (units >= 0),
  constraint chk_permits_raw check (raw is null or jsonb_typeof(raw) = 'object')
);
create index idx_permits_source_id_issued_on on public.permits (source_id, issued_on desc);
create index idx_permits_issued_on on public.permits (issued_on desc);
create index idx_permits_builder_business on public.permits (lower(builder_business)) where builder_business is not null;
alter table public.permits enable row level security;

create trigger trg_permits_updated_at before update on public.permits
  for each row execute function app.touch_updated_at();

-- What a permit is for one company: in its inbox (scored), saved as a lead
-- or dismissed.
create table public.tenant_permits (
  tenant_id uuid not null,
  permit_id uuid not null,
  state text not null default 'inbox',
  tier text not null,
  score integer not null default 0,
  reasons jsonb not null default '[]',
  lead_id uuid,
  scored_at timestamptz not null default now(),
  state_changed_at timestamptz not null default now(),
  constraint pk_tenant_permits primary key (tenant_id, permit_id),
  constraint fk_tenant_permits_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_tenant_permits_permit_id foreign key (permit_id) references public.permits (id) on delete cascade,
  constraint fk_tenant_permits_lead_id foreign key (tenant_id, lead_id)
    references public.leads (tenant_id, id) on delete set null (lead_id),
  constraint chk_tenant_permits_state check (state in ('inbox', 'saved', 'dismissed')),
  constraint chk_tenant_permits_tier check (tier in ('hot', 'warm', 'cold', 'hidden')),
  constraint chk_tenant_permits_reasons check (jsonb_typeof(reasons) = 'array')
);
create index idx_tenant_permits_tenant_id_state_tier_score
  on public.tenant_permits (tenant_id, state, tier, score desc, permit_id);
create index idx_tenant_permits_permit_id on public.tenant_permits (permit_id);
create index idx_tenant_permits_lead_id on public.tenant_permits (lead_id) where lead_id is not null;
alter table public.tenant_permits enable row level security;

-- ---------------------------------------------------------------- lead engine: contact search

-- Builders and the contacts found for them are shared: a builder found once
-- is not searched (or counted) again, and a contact reported wrong often
-- enough is hidden for everyone.
create table public.builders (
  id uuid primary key default gen_random_uuid(),
  name_key text not null,
  display_name text not null,
  place_id text,
  website text,
  legal_status text not null default 'unknown',
  checked_at timestamptz,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint uq_builders_name_key unique (name_key),
  constraint chk_builders_name_key check (name_key = lower(btrim(name_key)) and char_length(name_key) between 2 and 200),
  constraint chk_builders_display_name check (char_length(btrim(display_name)) between 2 and 200),
  constraint chk_builders_legal_status check (legal_status in ('active', 'historical', 'unknown'))
);
alter table public.builders enable row level security;

create trigger trg_builders_updated_at before update on public.builders
  for each row execute function app.touch_updated_at();

create table public.builder_contacts (
  id uuid primary key default gen_random_uuid(),
  builder_id uuid not null,
  channel text not null,
  value text not null,
  confidence text not null,
  source text not null,
  evidence_url text,
  consent_basis_ok boolean not null default false,
  no_solicit_text boolean not null default false,
  domain_ok boolean,
  wrong_reports integer not null default 0,
  hidden_at timestamptz,
  found_at timestamptz not null default now(),
  constraint fk_builder_contacts_builder_id foreign key (builder_id) references public.builders (id) on delete cascade,
  constraint uq_builder_contacts_builder_id_channel_value unique (builder_id, channel, value),
  constraint chk_builder_contacts_channel check (channel in ('email', 'phone')),
  constraint chk_builder_contacts_value check (char_length(value) between 3 and 254),
  constraint chk_builder_contacts_confidence check (confidence in ('high', 'medium', 'low')),
  constraint chk_builder_contacts_source check (char_length(source) between 1 and 60),
  constraint chk_builder_contacts_evidence_url check (char_length(evidence_url) <= 2000),
  constraint chk_builder_contacts_wrong_reports check (wrong_reports >= 0)
);
alter table public.builder_contacts enable row level security;

-- One company's report that a found contact is wrong.
create table public.contact_reports (
  tenant_id uuid not null,
  contact_id uuid not null,
  reason text not null,
  reported_by uuid,
  at timestamptz not null default now(),
  constraint pk_contact_reports primary key (tenant_id, contact_id),
  constraint fk_contact_reports_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint fk_contact_reports_contact_id foreign key (contact_id)
    references public.builder_contacts (id) on delete cascade,
  constraint fk_contact_reports_reported_by foreign key (reported_by) references auth.users (id) on delete set null,
  constraint chk_contact_reports_reason check (reason in ('wrong_company', 'not_working', 'bounced'))
);
create index idx_contact_reports_contact_id on public.contact_reports (contact_id);
alter table public.contact_reports enable row level security;

-- The contact search of one lead.
create table public.lead_enrichments (
  tenant_id uuid not null,
  lead_id uuid not null,
  state text not null default 'queued',
  builder_name text,
  builder_id uuid,
  auto_filled boolean not null default false,
  contact_source text,
  last_error text,
  requested_at timestamptz not null default now(),
  finished_at timestamptz,
  updated_at timestamptz not null default now(),
  constraint pk_lead_enrichments primary key (lead_id),
  constraint fk_lead_enrichments_lead_id foreign key (tenant_id, lead_id)
    references public.leads (tenant_id, id) on delete cascade,
  constraint fk_lead_enrichments_builder_id foreign key (builder_id) references public.builders (id) on delete set null,
  constraint chk_lead_enrichments_state
    check (state in ('queued', 'found', 'partial', 'not_found', 'over_quota', 'skipped', 'failed')),
  constraint chk_lead_enrichments_builder_name check (char_length(builder_name) between 2 and 200),
  constraint chk_lead_enrichments_contact_source check (contact_source in ('enriched', 'manual')),
  constraint chk_lead_enrichments_last_error check (char_length(last_error) <= 1000)
);
create index idx_lead_enrichments_tenant_id on public.lead_enrichments (tenant_id);
create index idx_lead_enrichments_queued on public.lead_enrichments (requested_at) where state = 'queued';
alter table public.lead_enrichments enable row level security;

create trigger trg_lead_enrichments_updated_at before update on public.lead_enrichments
  for each row execute function app.touch_updated_at();

-- The company's contact search switches: automatic search of saved permits
-- and the monthly cap (null: none).
create table public.crm_settings (
  tenant_id uuid primary key,
  auto_enrich boolean not null default false,
  enrichment_cap integer default 50,
  updated_at timestamptz not null default now(),
  constraint fk_crm_settings_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_crm_settings_enrichment_cap check (enrichment_cap >= 0)
);
alter table public.crm_settings enable row level security;

create trigger trg_crm_settings_updated_at before update on public.crm_settings
  for each row execute function app.touch_updated_at();

-- Contact searches per company and calendar month.
create table public.enrichment_usage (
  tenant_id uuid not null,
  month date not null,
  used integer not null default 0,
  constraint pk_enrichment_usage primary key (tenant_id, month),
  constraint fk_enrichment_usage_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_enrichment_usage_month check (extract(day from month) = 1),
  constraint chk_enrichment_usage_used check (used >= 0)
);
alter table public.enrichment_usage enable row level security;

-- ---------------------------------------------------------------- rights

-- The page adds, changes and removes leads, but never sets what the backend
-- sets: the project made from the lead, the permit copy, the first contact.
revoke insert, update on public.leads from anon, authenticated;
grant insert (id, tenant_id, name, status, customer_id, site_address, address_parts, job_type, est_sqft,
  est_value_cents, source, bid_due_on, follow_up_on, owner_member_id, contact_name, contact_email, contact_phone,
  next_action, probability_pct, bid_cents, lost_reason) on public.leads to authenticated;
grant update (name, status, customer_id, site_address, address_parts, job_type, est_sqft, est_value_cents, source,
  bid_due_on, follow_up_on, owner_member_id, contact_name, contact_email, contact_phone, next_action,
  probability_pct, bid_cents, lost_reason) on public.leads to authenticated;

-- The engine's own tables: reached only through its functions.
revoke all on public.permit_sources, public.permits, public.tenant_permits, public.builders,
  public.builder_contacts, public.contact_reports, public.lead_enrichments, public.crm_settings,
  public.enrichment_usage from anon, authenticated;

-- ---------------------------------------------------------------- policies

create policy "owners and office read their company's leads" on public.leads
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "owners and office add leads" on public.leads
  for insert to authenticated
  with check (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "owners and office change leads" on public.leads
  for update to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]))
  with check (tenant_id = any ((select app.member_tenants(3))::uuid[]));
create policy "owners and office remove leads" on public.leads
  for delete to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's lead timelines" on public.lead_activities
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's lead e-mails" on public.lead_emails
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's lead profile" on public.lead_profiles
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's e-mail templates" on public.email_templates
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's consents" on public.contact_consents
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's do-not-contact list" on public.contact_suppressions
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
