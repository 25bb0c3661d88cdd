-- Money documents: billing settings, document templates, estimates and change
-- orders, invoices, their lines, cheque payments and the snapshots of every
-- sent revision.
--
-- Written only by database functions. Sent documents are voided, never
-- deleted: their rows, numbers and snapshots stay.

-- ---------------------------------------------------------------- checks

-- A GST registration number as stored: 9 digits, RT, 4 digits.
create function app.is_gst_number(p_text text) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select p_text ~ '^[0-9]{9}RT[0-9]{4}$'
$$;

-- A text that is stored only when it says something: trimmed, not empty, at
-- most p_max characters.
create function app.text_fits(p_text text, p_max integer) returns boolean
language sql immutable parallel safe
set search_path = ''
as $$
  select p_text is null or (char_length(p_text) between 1 and p_max and app.is_trimmed(p_text))
$$;

revoke execute on function app.is_gst_number(text), app.text_fits(text, integer) from public;
grant execute on function app.is_gst_number(text), app.text_fits(text, integer) to anon, authenticated, service_role;

-- ---------------------------------------------------------------- settings

-- No row means the defaults below.
create table public.billing_settings (
  tenant_id uuid primary key,
  invoice_prefix text not null default 'INV-',
  next_invoice_number integer not null default 1001,
  estimate_prefix text not null default 'EST-',
  next_estimate_number integer not null default 1001,
  gst_rate_bp integer not null default 500,
  pst_rate_bp integer not null default 700,
  default_terms_days integer not null default 30,
  business_name text,
  address_parts jsonb,
  business_address text,
  business_phone text,
  business_email text,
  gst_number text,
  pst_number text,
  invoice_note text,
  monthly_goal_cents bigint,
  updated_at timestamptz not null default now(),
  constraint fk_billing_settings_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_billing_settings_invoice_prefix check (invoice_prefix ~ '^[A-Za-z0-9 #/_.-]{0,12}$'),
  constraint chk_billing_settings_estimate_prefix check (estimate_prefix ~ '^[A-Za-z0-9 #/_.-]{0,12}$'),
  constraint chk_billing_settings_next_invoice_number check (next_invoice_number between 1 and 999999999),
  constraint chk_billing_settings_next_estimate_number check (next_estimate_number between 1 and 999999999),
  constraint chk_billing_settings_gst_rate_bp check (gst_rate_bp between 0 and 2500),
  constraint chk_billing_settings_pst_rate_bp check (pst_rate_bp between 0 and 2500),
  constraint chk_billing_settings_default_terms_days check (default_terms_days between 0 and 120),
  constraint chk_billing_settings_business_name check (app.text_fits(business_name, 200)),
  constraint chk_billing_settings_address_parts check (address_parts is null or app.address_parts_fit(address_parts)),
  constraint chk_billing_settings_business_address check (app.text_fits(business_address, 300)),
  constraint chk_billing_settings_business_phone check (app.text_fits(business_phone, 40)),
  constraint chk_billing_settings_business_email check (app.text_fits(business_email, 254)),
  constraint chk_billing_settings_gst_number check (gst_number is null or app.is_gst_number(gst_number)),
  constraint chk_billing_settings_pst_number check (pst_number ~ '^[A-Za-z0-9-]{1,20}$'),
  constraint chk_billing_settings_invoice_note check (app.text_fits(invoice_note, 1000)),
  constraint chk_billing_settings_monthly_goal_cents check (monthly_goal_cents >= 0)
);
alter table public.billing_settings enable row level security;

create trigger trg_billing_settings_updated_at before update on public.billing_settings
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- templates

create table public.document_template_versions (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  family text not null,
  config jsonb not null,
  created_by uuid,
  created_at timestamptz not null default now(),
  constraint fk_document_template_versions_tenant_id foreign key (tenant_id)
    references public.tenants (id) on delete cascade,
  constraint fk_document_template_versions_created_by foreign key (created_by)
    references auth.users (id) on delete set null,
  constraint uq_document_template_versions_tenant_id_id unique (tenant_id, id),
  constraint uq_document_template_versions_tenant_id_family_id unique (tenant_id, family, id),
  constraint chk_document_template_versions_family
    check (family in ('estimate', 'invoice', 'hours_report', 'safety_report')),
  constraint chk_document_template_versions_config check (jsonb_typeof(config) = 'object')
);
create index idx_document_template_versions_tenant_id_family_created_at
  on public.document_template_versions (tenant_id, family, created_at desc, id desc);
alter table public.document_template_versions enable row level security;

-- The family's current version; it must be a version of the same family.
create table public.document_defaults (
  tenant_id uuid not null,
  family text not null,
  version_id uuid not null,
  updated_at timestamptz not null default now(),
  constraint pk_document_defaults primary key (tenant_id, family),
  constraint fk_document_defaults_version_id foreign key (tenant_id, family, version_id)
    references public.document_template_versions (tenant_id, family, id),
  constraint chk_document_defaults_family check (family in ('estimate', 'invoice', 'hours_report', 'safety_report'))
);
alter table public.document_defaults enable row level security;

create trigger trg_document_defaults_updated_at before update on public.document_defaults
  for each row execute function app.touch_updated_at();

-- ---------------------------------------------------------------- estimates

create table public.estimates (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  project_id uuid not null,
  customer_id uuid,
  kind text not null default 'estimate',
  status text not null default 'draft',
  number integer,
  number_text text,
  title text not null,
  notes text,
  valid_until date,
  gst_rate_bp integer not null default 500,
  pst_rate_bp integer not null default 700,
  subtotal_cents bigint not null default 0,
  gst_cents bigint not null default 0,
  pst_cents bigint not null default 0,
  total_cents bigint not null default 0,
  document_template_id uuid,
  document_config jsonb,
  document_content jsonb,
  document_snapshot jsonb,
  sent_at timestamptz,
  decided_at timestamptz,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_estimates_project_id foreign key (tenant_id, project_id) references public.projects (tenant_id, id),
  -- A customer with estimates cannot be deleted (23503).
  constraint fk_estimates_customer_id foreign key (tenant_id, customer_id) references public.customers (tenant_id, id),
  constraint fk_estimates_document_template_id foreign key (tenant_id, document_template_id)
    references public.document_template_versions (tenant_id, id) on delete set null (document_template_id),
  constraint fk_estimates_created_by foreign key (created_by) references auth.users (id) on delete set null,
  constraint uq_estimates_tenant_id_id unique (tenant_id, id),
  -- Estimates and change orders share one gap-free numbering.
  constraint uq_estimates_tenant_id_number unique (tenant_id, number),
  constraint chk_estimates_kind check (kind in ('estimate', 'change_order')),
  constraint chk_estimates_status check (status in ('draft', 'sent', 'accepted', 'declined')),
  constraint chk_estimates_number check (number between 1 and 999999999),
  constraint chk_estimates_numbered check (status = 'draft' or (number is not null and number_text is not null)),
  constraint chk_estimates_number_text check (char_length(number_text) between 1 and 30),
  constraint chk_estimates_title check (char_length(title) between 1 and 200 and app.is_trimmed(title)),
  constraint chk_estimates_notes check (app.text_fits(notes, 4000)),
  constraint chk_estimates_valid_until check (app.is_real_date(valid_until)),
  constraint chk_estimates_rates check (gst_rate_bp between 0 and 2500 and pst_rate_bp between 0 and 2500),
  constraint chk_estimates_sums check (subtotal_cents >= 0 and gst_cents >= 0 and pst_cents >= 0
    and total_cents = subtotal_cents + gst_cents + pst_cents),
  constraint chk_estimates_document_config check (document_config is null or jsonb_typeof(document_config) = 'object'),
  constraint chk_estimates_document_content
    check (document_content is null or jsonb_typeof(document_content) = 'object'),
  constraint chk_estimates_document_snapshot
    check (document_snapshot is null or jsonb_typeof(document_snapshot) = 'object')
);
create index idx_estimates_tenant_id_title on public.estimates (tenant_id, title, id);
create index idx_estimates_tenant_id_status_title on public.estimates (tenant_id, status, title, id);
create index idx_estimates_title_trgm on public.estimates using gin (title extensions.gin_trgm_ops);
create index idx_estimates_tenant_id_project_id on public.estimates (tenant_id, project_id, kind, status);
create index idx_estimates_customer_id on public.estimates (customer_id) where customer_id is not null;
alter table public.estimates enable row level security;

create trigger trg_estimates_updated_at before update on public.estimates
  for each row execute function app.touch_updated_at();

-- Lines of an estimate or change order; an accepted one's lines are the
-- project's contract lines that progress invoices bill.
create table public.estimate_lines (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  estimate_id uuid not null,
  position integer not null,
  description text not null,
  quantity numeric(12, 3),
  unit text,
  unit_price_cents bigint,
  amount_cents bigint not null,
  tax_code text not null default 'gst',
  constraint fk_estimate_lines_estimate_id foreign key (tenant_id, estimate_id)
    references public.estimates (tenant_id, id) on delete cascade,
  constraint uq_estimate_lines_tenant_id_id unique (tenant_id, id),
  constraint uq_estimate_lines_estimate_id_position unique (estimate_id, position),
  constraint chk_estimate_lines_position check (position between 1 and 1000),
  constraint chk_estimate_lines_description check (char_length(description) between 1 and 500
    and char_length(btrim(description)) >= 1),
  constraint chk_estimate_lines_quantity check (quantity > 0 and quantity <= 999999999),
  constraint chk_estimate_lines_unit check (app.text_fits(unit, 20)),
  constraint chk_estimate_lines_unit_price_cents check (unit_price_cents >= 0),
  constraint chk_estimate_lines_amount_cents check (amount_cents >= 0),
  constraint chk_estimate_lines_tax_code check (tax_code in ('gst', 'gst_pst', 'none'))
);
alter table public.estimate_lines enable row level security;

-- ---------------------------------------------------------------- invoices

create table public.invoices (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  project_id uuid not null,
  customer_id uuid,
  status text not null default 'draft',
  number integer,
  number_text text,
  customer_ref text,
  issue_date date,
  terms_days integer,
  due_date date,
  gst_rate_bp integer not null default 500,
  pst_rate_bp integer not null default 700,
  subtotal_cents bigint not null default 0,
  gst_cents bigint not null default 0,
  pst_cents bigint not null default 0,
  total_cents bigint not null default 0,
  paid_cents bigint not null default 0,
  bill_to jsonb,
  notes text,
  void_reason text,
  voided_at timestamptz,
  document_template_id uuid,
  document_config jsonb,
  document_content jsonb,
  document_snapshot jsonb,
  created_by uuid,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  constraint fk_invoices_project_id foreign key (tenant_id, project_id) references public.projects (tenant_id, id),
  -- A customer with invoices cannot be deleted (23503).
  constraint fk_invoices_customer_id foreign key (tenant_id, customer_id) references public.customers (tenant_id, id),
  constraint fk_invoices_document_template_id foreign key (tenant_id, document_template_id)
    references public.document_template_versions (tenant_id, id) on delete set null (document_template_id),
  constraint fk_invoices_created_by foreign key (created_by) references auth.users (id) on delete set null,
  constraint uq_invoices_tenant_id_id unique (tenant_id, id),
  constraint uq_invoices_tenant_id_number unique (tenant_id, number),
  constraint chk_invoices_status check (status in ('draft', 'issued', 'void')),
  constraint chk_invoices_number check (number between 1 and 999999999),
  constraint chk_invoices_number_text check (char_length(number_text) between 1 and 30),
  -- A sent invoice has its number, date, terms, due date and customer.
  constraint chk_invoices_issued check (status = 'draft' or (number is not null and number_text is not null
    and issue_date is not null and terms_days is not null and due_date is not null and bill_to is not null)),
  constraint chk_invoices_customer_ref check (app.text_fits(customer_ref, 60)),
  constraint chk_invoices_issue_date check (app.is_real_date(issue_date)),
  constraint chk_invoices_terms_days check (terms_days between 0 and 120),
  constraint chk_invoices_due_date check (due_date >= issue_date),
  constraint chk_invoices_rates check (gst_rate_bp between 0 and 2500 and pst_rate_bp between 0 and 2500),
  constraint chk_invoices_sums check (subtotal_cents >= 0 and gst_cents >= 0 and pst_cents >= 0
    and total_cents = subtotal_cents + gst_cents + pst_cents),
  -- Payments never go past the total, whoever records them at the same time.
  constraint chk_invoices_paid_cents check (paid_cents between 0 and total_cents),
  constraint chk_invoices_bill_to check (bill_to is null
    or (jsonb_typeof(bill_to) = 'object' and jsonb_typeof(bill_to -> 'name') = 'string')),
  constraint chk_invoices_notes check (app.text_fits(notes, 2000)),
  constraint chk_invoices_void_reason check (void_reason is null or char_length(btrim(void_reason)) between 3 and 500),
  constraint chk_invoices_voided check ((status = 'void') = (voided_at is not null)),
  constraint chk_invoices_document_config check (document_config is null or jsonb_typeof(document_config) = 'object'),
  constraint chk_invoices_document_content
    check (document_content is null or jsonb_typeof(document_content) = 'object'),
  constraint chk_invoices_document_snapshot
    check (document_snapshot is null or jsonb_typeof(document_snapshot) = 'object')
);
create index idx_invoices_tenant_id_number on public.invoices (tenant_id, number desc nulls first, created_at desc, id);
create index idx_invoices_tenant_id_status_number
  on public.invoices (tenant_id, status, number desc nulls first, created_at desc, id);
create index idx_invoices_tenant_id_status_created_at on public.invoices (tenant_id, status, created_at desc, id);
create index idx_invoices_number_text_trgm on public.invoices using gin (number_text extensions.gin_trgm_ops);
create index idx_invoices_tenant_id_project_id_created_at on public.invoices (tenant_id, project_id, created_at desc);
create index idx_invoices_tenant_id_status_issue_date on public.invoices (tenant_id, status, issue_date);
create index idx_invoices_customer_id on public.invoices (customer_id) where customer_id is not null;
alter table public.invoices enable row level security;

create trigger trg_invoices_updated_at before update on public.invoices
  for each row execute function app.touch_updated_at();

-- Progress lines bill a contract line (a line of an accepted estimate or
-- change order) up to a percentage; other lines are ordinary lines.
create table public.invoice_lines (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  invoice_id uuid not null,
  position integer not null,
  description text not null,
  quantity numeric(12, 3),
  unit text,
  unit_price_cents bigint,
  amount_cents bigint not null,
  tax_code text not null default 'gst',
  contract_line_id uuid,
  progress_to_date_bp integer,
  constraint fk_invoice_lines_invoice_id foreign key (tenant_id, invoice_id)
    references public.invoices (tenant_id, id) on delete cascade,
  -- A contract line that an invoice billed stays (23503).
  constraint fk_invoice_lines_contract_line_id foreign key (tenant_id, contract_line_id)
    references public.estimate_lines (tenant_id, id),
  constraint uq_invoice_lines_invoice_id_position unique (invoice_id, position),
  constraint uq_invoice_lines_invoice_id_contract_line_id unique (invoice_id, contract_line_id),
  constraint chk_invoice_lines_position check (position between 1 and 2000),
  constraint chk_invoice_lines_description check (char_length(description) between 1 and 500
    and char_length(btrim(description)) >= 1),
  constraint chk_invoice_lines_quantity check (quantity > 0 and quantity <= 999999999),
  constraint chk_invoice_lines_unit check (app.text_fits(unit, 20)),
  constraint chk_invoice_lines_unit_price_cents check (unit_price_cents >= 0),
  constraint chk_invoice_lines_tax_code check (tax_code in ('gst', 'gst_pst', 'none')),
  constraint chk_invoice_lines_progress_to_date_bp check (progress_to_date_bp between 0 and 10000),
  constraint chk_invoice_lines_progress check ((contract_line_id is null) = (progress_to_date_bp is null)
    and (contract_line_id is null or (quantity is null and unit_price_cents is null)))
);
create index idx_invoice_lines_contract_line_id on public.invoice_lines (contract_line_id)
  where contract_line_id is not null;
alter table public.invoice_lines enable row level security;

-- ---------------------------------------------------------------- payments

create table public.payments (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  invoice_id uuid not null,
  method text not null default 'cheque',
  reference text not null,
  received_on date not null,
  amount_cents bigint not null,
  note text,
  recorded_by uuid,
  recorded_at timestamptz not null default now(),
  voided_at timestamptz,
  void_reason text,
  constraint fk_payments_invoice_id foreign key (tenant_id, invoice_id) references public.invoices (tenant_id, id),
  constraint fk_payments_recorded_by foreign key (recorded_by) references auth.users (id) on delete set null,
  constraint uq_payments_tenant_id_id unique (tenant_id, id),
  constraint chk_payments_method check (method = 'cheque'),
  constraint chk_payments_reference check (char_length(reference) between 1 and 40 and app.is_trimmed(reference)),
  constraint chk_payments_received_on check (app.is_real_date(received_on)),
  constraint chk_payments_amount_cents check (amount_cents > 0),
  constraint chk_payments_note check (app.text_fits(note, 500)),
  constraint chk_payments_void_reason check (void_reason is null or char_length(btrim(void_reason)) between 3 and 500),
  constraint chk_payments_voided check ((voided_at is null) = (void_reason is null))
);
create index idx_payments_tenant_id_invoice_id_recorded_at on public.payments (tenant_id, invoice_id, recorded_at);
alter table public.payments enable row level security;

-- ---------------------------------------------------------------- issued revisions

-- Each send of a document keeps the snapshot the customer received.
create table public.document_issued_revisions (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null,
  estimate_id uuid,
  invoice_id uuid,
  revision integer not null,
  snapshot jsonb not null,
  created_at timestamptz not null default now(),
  constraint fk_document_issued_revisions_estimate_id foreign key (tenant_id, estimate_id)
    references public.estimates (tenant_id, id),
  constraint fk_document_issued_revisions_invoice_id foreign key (tenant_id, invoice_id)
    references public.invoices (tenant_id, id),
  constraint uq_document_issued_revisions_estimate_id_revision unique (estimate_id, revision),
  constraint uq_document_issued_revisions_invoice_id_revision unique (invoice_id, revision),
  constraint chk_document_issued_revisions_document check ((estimate_id is null) <> (invoice_id is null)),
  constraint chk_document_issued_revisions_revision check (revision >= 1),
  constraint chk_document_issued_revisions_snapshot check (jsonb_typeof(snapshot) = 'object')
);
create index idx_document_issued_revisions_tenant_id_estimate_id
  on public.document_issued_revisions (tenant_id, estimate_id, revision desc) where estimate_id is not null;
create index idx_document_issued_revisions_tenant_id_invoice_id
  on public.document_issued_revisions (tenant_id, invoice_id, revision desc) where invoice_id is not null;
alter table public.document_issued_revisions enable row level security;

-- ---------------------------------------------------------------- policies

create policy "owners and office read their company's billing settings" on public.billing_settings
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's template versions" on public.document_template_versions
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's default templates" on public.document_defaults
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's estimates" on public.estimates
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's estimate lines" on public.estimate_lines
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's invoices" on public.invoices
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's invoice lines" on public.invoice_lines
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's payments" on public.payments
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));

create policy "owners and office read their company's issued revisions" on public.document_issued_revisions
  for select to authenticated
  using (tenant_id = any ((select app.member_tenants(3))::uuid[]));
