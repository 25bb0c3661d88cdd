-- Every table, every persona: what they read, and whether their inserts,
-- updates and deletes go through, exactly as the access matrix in
-- backend/db/README.md says.
begin;
\ir lib/personas.psql
\ir lib/company_rows.psql

-- ---------------------------------------------------------------- fixture

-- Rows the seed lacks, so that each table has something to see in both
-- companies: logos, a customer nothing points at, a project without a site,
-- an invite in company B.
insert into auth.users (id, email) values ('e0000000-0000-4000-8000-000000000001', 'probe@example.test');
insert into public.tenant_branding (tenant_id, logo_png) values
  ('a1000000-0000-4000-8000-000000000000', 'iVBORw0KGgo='),
  ('b1000000-0000-4000-8000-000000000000', null);
insert into public.customers (id, tenant_id, name) values
  ('e5000000-0000-4000-8000-00000000000a', 'a1000000-0000-4000-8000-000000000000', 'Probe customer'),
  ('e5000000-0000-4000-8000-00000000000b', 'b1000000-0000-4000-8000-000000000000', 'Probe customer');
insert into public.projects (id, tenant_id, name) values
  ('e3000000-0000-4000-8000-00000000000a', 'a1000000-0000-4000-8000-000000000000', 'Probe without site'),
  ('e3000000-0000-4000-8000-00000000000b', 'b1000000-0000-4000-8000-000000000000', 'Probe without site');
insert into public.invites (id, tenant_id, email, display_name, role, token_hash) values
  ('b8000000-0000-4000-8000-000000000001', 'b1000000-0000-4000-8000-000000000000', 'probe@example.test', 'Probe',
    'worker', repeat('c', 64));
insert into public.invite_projects (tenant_id, invite_id, project_id) values
  ('b1000000-0000-4000-8000-000000000000', 'b8000000-0000-4000-8000-000000000001', 'b3000000-0000-4000-8000-000000000001');
delete from public.tenant_modules where tenant_id = 'a1000000-0000-4000-8000-000000000000' and module = 'field_safety';

-- ---------------------------------------------------------------- tables

create table gx_test.tables (
  tbl text primary key,
  tenant_col text not null,
  key_expr text not null,
  update_sql text not null,
  delete_sql text not null,
  -- I, U, D: what owners and office may do directly. "x": the page's roles
  -- have no write rights at all, so every write fails on rights instead of
  -- touching no row.
  page_writes text not null,
  -- The rows the page's delete aims at, and where the expected rows come
  -- from when the relation itself filters by the caller (a view).
  probe_where text not null default 'true',
  expected_from text,
  -- How a write without rights fails: a view that cannot take writes says
  -- so before rights are checked.
  write_refusal text not null default '42501'
);
insert into gx_test.tables (tbl, tenant_col, key_expr, update_sql, delete_sql, page_writes, probe_where) values
  ('tenants', 'id', 'id::text', 'update public.tenants set name = name', 'delete from public.tenants', '', 'true'),
  ('memberships', 'tenant_id', 'id::text', 'update public.memberships set role = role', 'delete from public.memberships', '', 'true'),
  ('workers', 'tenant_id', 'id::text', 'update public.workers set trade = trade', 'delete from public.workers', '', 'true'),
  ('tenant_modules', 'tenant_id', 'tenant_id || ''/'' || module', 'update public.tenant_modules set enabled = enabled',
    'delete from public.tenant_modules', '', 'true'),
  ('tenant_branding', 'tenant_id', 'tenant_id::text', 'update public.tenant_branding set logo_png = logo_png',
    'delete from public.tenant_branding', '', 'true'),
  ('profiles', 'tenant_id', 'id::text', 'update public.profiles set display_name = display_name',
    'delete from public.profiles', '', 'true'),
  ('invites', 'tenant_id', 'id::text', 'update public.invites set display_name = display_name', 'delete from public.invites', '', 'true'),
  ('invite_projects', 'tenant_id', 'invite_id || ''/'' || project_id',
    'update public.invite_projects set project_id = project_id', 'delete from public.invite_projects', '', 'true'),
  ('projects', 'tenant_id', 'id::text', 'update public.projects set name = name', 'delete from public.projects', 'IU', 'true'),
  ('project_sites', 'tenant_id', 'id::text', 'update public.project_sites set name = name',
    'delete from public.project_sites', 'IU', 'true'),
  ('project_assignments', 'tenant_id', 'member_id || ''/'' || project_id',
    'update public.project_assignments set project_id = project_id', 'delete from public.project_assignments', '', 'true'),
  ('customers', 'tenant_id', 'id::text', 'update public.customers set name = name',
    'delete from public.customers where name = ''Probe customer''', 'IUD', 'name = ''Probe customer'''),
  ('leads', 'tenant_id', 'id::text', 'update public.leads set name = name',
    'delete from public.leads where name = ''Probe lead''', 'IUD', 'name = ''Probe lead'''),
  ('field_records', 'tenant_id', 'id::text', 'update public.field_records set payload = payload',
    'delete from public.field_records', 'x', 'true');

-- Tables written only by functions, the phone side or the backend's jobs:
-- one column to "change" (readable by the page's roles, so a refusal comes
-- from row security, not from column rights) and whether rights are closed.
insert into gx_test.tables (tbl, tenant_col, key_expr, update_sql, delete_sql, page_writes)
select tbl, 'tenant_id', key_expr, format('update public.%I set %I = %2$I', tbl, col), format('delete from public.%I', tbl),
  page_writes
from (values
  ('project_milestones', 'id::text', 'name', ''),
  ('project_expenses', 'id::text', 'note', ''),
  ('member_pay_rates', 'id::text', 'note', ''),
  ('labour_burden_rates', 'id::text', 'burden_bp', ''),
  ('site_check_settings', 'tenant_id::text', 'mode', ''),
  ('site_tags', 'id::text', 'label', ''),
  ('site_tag_taps', 'id::text', 'counter', ''),
  ('time_exports', 'id::text', 'rows', ''),
  ('time_entries', 'id::text', 'note', ''),
  ('time_punches', 'id::text', 'problems', ''),
  ('hours_settings', 'tenant_id::text', 'period_type', ''),
  ('hours_people', 'member_id::text', 'employee_code', ''),
  ('billing_settings', 'tenant_id::text', 'invoice_note', ''),
  ('document_template_versions', 'id::text', 'config', ''),
  ('document_defaults', 'tenant_id || ''/'' || family', 'version_id', ''),
  ('estimates', 'id::text', 'title', ''),
  ('estimate_lines', 'id::text', 'description', ''),
  ('invoices', 'id::text', 'notes', ''),
  ('invoice_lines', 'id::text', 'description', ''),
  ('payments', 'id::text', 'note', ''),
  ('document_issued_revisions', 'id::text', 'snapshot', ''),
  ('lead_activities', 'id::text', 'body', ''),
  ('lead_emails', 'id::text', 'subject', ''),
  ('lead_profiles', 'tenant_id::text', 'signature', ''),
  ('email_templates', 'id::text', 'name', ''),
  ('contact_consents', 'id::text', 'evidence', ''),
  ('contact_suppressions', 'id::text', 'reason', ''),
  ('field_attachments', 'id::text', 'state', ''),
  ('field_quarantine', 'id::text', 'review_note', ''),
  ('field_reviews', 'op_id::text', 'note', ''),
  ('library_templates', 'id::text', 'title', ''),
  ('member_acks', 'id::text', 'version', ''),
  ('site_notices', 'id::text', 'title', ''),
  ('safety_settings', 'tenant_id::text', 'morning_time', ''),
  ('crew_alerts', 'id::text', 'text', ''),
  ('crew_directory', 'project_id || ''/'' || member_id', 'display_name', 'x'),
  -- Backend bookkeeping and the lead engine's own tables.
  ('time_export_entries', 'export_id || ''/'' || entry_id', 'entry_id', 'x'),
  ('hours_audit_log', 'id::text', 'reason', 'x'),
  ('hours_save_undo', 'id::text', 'lines', 'x'),
  ('tenant_permits', 'tenant_id || ''/'' || permit_id', 'score', 'x'),
  ('contact_reports', 'tenant_id || ''/'' || contact_id', 'reason', 'x'),
  ('lead_enrichments', 'lead_id::text', 'state', 'x'),
  ('crm_settings', 'tenant_id::text', 'auto_enrich', 'x'),
  ('enrichment_usage', 'tenant_id || ''/'' || month', 'used', 'x'),
  ('notice_reads', 'notice_id || ''/'' || member_id', 'read_at', 'x'),
  ('lead_profile_versions', 'id::text', 'created_at', 'x'),
  ('tenant_permit_counts', 'tenant_id || ''/'' || state || ''/'' || tier || ''/'' || source_id', 'n', 'x')
) as t (tbl, key_expr, col, page_writes);

-- Shared by every company: no company column, no page access.
insert into gx_test.tables (tbl, tenant_col, key_expr, update_sql, delete_sql, page_writes)
select tbl, 'id', 'id::text', format('update public.%I set id = id', tbl), format('delete from public.%I', tbl), 'x'
from unnest(array['permit_sources', 'permits', 'builders', 'builder_contacts',
  'permit_scans', 'lead_presets']) tbl;

-- The crew directory filters by the caller itself; its expected rows come
-- from the tables behind it.
update gx_test.tables
set write_refusal = '55000', expected_from = '(select a.tenant_id, a.project_id, a.member_id from public.project_assignments a
  join public.memberships m on m.id = a.member_id where m.status = ''active'')'
where tbl = 'crew_directory';

-- A new row for each table in each company, valid apart from who inserts it.
create table gx_test.candidates (tbl text, company text, new_row jsonb);
insert into gx_test.candidates
select tbl, company, replace(replace(new_row::text, '$T', t), '$X', x)::jsonb
from (values
  ('tenants', '{"id": "e1000000-0000-4000-8000-00000000000$X", "name": "Probe Co"}'),
  ('memberships', '{"id": "e2000000-0000-4000-8000-00000000000$X", "tenant_id": "$T", "user_id": "e0000000-0000-4000-8000-000000000001", "role": "worker"}'),
  ('workers', '{"id": "e6000000-0000-4000-8000-00000000000$X", "tenant_id": "$T", "trade": "Roofer"}'),
  ('tenant_modules', '{"tenant_id": "$T", "module": "field_safety", "enabled": true}'),
  ('tenant_branding', '{"tenant_id": "$T", "logo_png": null}'),
  ('profiles', '{"id": "e7000000-0000-4000-8000-00000000000$X", "tenant_id": "$T", "member_id": "$X2000000-0000-4000-8000-000000000001", "display_name": "Probe"}'),
  ('invites', '{"id": "e8000000-0000-4000-8000-00000000000$X", "tenant_id": "$T", "email": "probe@example.test", "display_name": "Probe", "role": "worker", "token_hash": "$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X$X"}'),
  ('invite_projects', '{"tenant_id": "$T", "invite_id": "$X8000000-0000-4000-8000-000000000001", "project_id": "$X3000000-0000-4000-8000-000000000002"}'),
  ('projects', '{"id": "e3000000-0000-4000-8000-0000000000$X$X", "tenant_id": "$T", "name": "Probe project"}'),
  ('project_sites', '{"id": "e4000000-0000-4000-8000-00000000000$X", "tenant_id": "$T", "project_id": "e3000000-0000-4000-8000-00000000000$X", "name": "Probe site"}'),
  ('project_assignments', '{"tenant_id": "$T", "member_id": "$X2000000-0000-4000-8000-000000000001", "project_id": "$X3000000-0000-4000-8000-000000000002"}'),
  ('customers', '{"id": "e5000000-0000-4000-8000-0000000000$X$X", "tenant_id": "$T", "name": "Probe customer 2"}'),
  ('leads', '{"id": "e9000000-0000-4000-8000-0000000000$X$X", "tenant_id": "$T", "name": "Probe lead 2"}')
) as c (tbl, new_row)
cross join (values
  ('A', 'a1000000-0000-4000-8000-000000000000', 'a'),
  ('B', 'b1000000-0000-4000-8000-000000000000', 'b')
) as k (company, t, x);
-- Row security refuses an insert before any other rule looks at the row, so
-- the tables nobody inserts into directly get the company alone.
insert into gx_test.candidates
select t.tbl, k.company, case when t.tenant_col = 'tenant_id' then jsonb_build_object('tenant_id', k.t)
  else jsonb_build_object('id', case t.tbl when 'permit_sources' then 'probe-' || lower(k.company)
    else gen_random_uuid()::text end) end
from gx_test.tables t
cross join (values ('A', 'a1000000-0000-4000-8000-000000000000'), ('B', 'b1000000-0000-4000-8000-000000000000')) as k (company, t)
where not exists (select 1 from gx_test.candidates c where c.tbl = t.tbl);

-- Company B has one project only; its invite and assignment candidates use it.
update gx_test.candidates
set new_row = jsonb_set(new_row, '{project_id}', '"b3000000-0000-4000-8000-000000000001"')
where company = 'B' and tbl in ('invite_projects', 'project_assignments');
update gx_test.candidates
set new_row = jsonb_set(new_row, '{member_id}', '"b2000000-0000-4000-8000-000000000001"')
where company = 'B' and tbl = 'project_assignments';

-- ---------------------------------------------------------------- the matrix

-- What each persona reads: a company's rows (A, B, AB), nothing (-), their
-- own memberships (own), the rows of the projects they are on (crew), the
-- hours lines of those projects and of the people on them (crew lines), or
-- what was sent to them (recipient).
create table gx_test.reads (tbl text, persona text, rule text);
create table gx_test.read_kinds (kind text, owner text, office text, foreman text, worker text, owner_b text,
  multi text, invitee text, signed_out text);
insert into gx_test.read_kinds values
  -- kind           owner office foreman       worker owner.b multi invitee signed out
  ('office',        'A',  'A',   '-',          '-',   'B',    'AB', '-',    '-'),
  ('owner',         'A',  '-',   '-',          '-',   'B',    'B',  '-',    '-'),
  ('crew',          'A',  'A',   'crew',       '-',   'B',    'AB', '-',    '-'),
  ('crew lines',    'A',  'A',   'crew lines', '-',   'B',    'AB', '-',    '-'),
  ('recipient',     'recipient', 'recipient', 'recipient', 'recipient', 'recipient', 'recipient', 'recipient', 'recipient'),
  ('closed',        '-',  '-',   '-',          '-',   '-',    '-',  '-',    '-');
insert into gx_test.reads
select m.tbl, p.persona, (array[m.owner, m.office, m.foreman, m.worker, m.owner_b, m.multi, m.invitee, m.signed_out])[p.n]
from (
  values
    -- table                owner office foreman worker owner.b multi invitee signed out
    ('tenants',             'A',  'A',   'A',    'A',   'B',    'AB', '-',    '-'),
    ('memberships',         'A',  'A',   'own',  'own', 'B',    'AB', '-',    '-'),
    ('tenant_modules',      'A',  'A',   'A',    '-',   'B',    'AB', '-',    '-'),
    ('tenant_branding',     'A',  'A',   'A',    '-',   'B',    'AB', '-',    '-'),
    ('projects',            'A',  'A',   'crew', '-',   'B',    'AB', '-',    '-'),
    ('project_sites',       'A',  'A',   'crew', '-',   'B',    'AB', '-',    '-')
  union all
  select k.tbl, r.owner, r.office, r.foreman, r.worker, r.owner_b, r.multi, r.invitee, r.signed_out
  from (values
    ('workers', 'office'), ('profiles', 'office'), ('invites', 'office'), ('invite_projects', 'office'),
    ('project_assignments', 'office'), ('customers', 'office'), ('field_records', 'office'),
    ('project_milestones', 'office'), ('project_expenses', 'office'),
    ('member_pay_rates', 'owner'), ('labour_burden_rates', 'owner'),
    ('site_check_settings', 'office'), ('site_tags', 'office'), ('site_tag_taps', 'office'),
    ('time_exports', 'office'), ('time_entries', 'crew lines'), ('time_punches', 'crew'), ('crew_directory', 'crew'),
    ('hours_settings', 'office'), ('hours_people', 'office'),
    ('billing_settings', 'office'), ('document_template_versions', 'office'), ('document_defaults', 'office'),
    ('estimates', 'office'), ('estimate_lines', 'office'), ('invoices', 'office'), ('invoice_lines', 'office'),
    ('payments', 'office'), ('document_issued_revisions', 'office'),
    ('leads', 'office'), ('lead_activities', 'office'), ('lead_emails', 'office'), ('lead_profiles', 'office'),
    ('email_templates', 'office'), ('contact_consents', 'office'), ('contact_suppressions', 'office'),
    ('field_attachments', 'office'), ('field_quarantine', 'office'), ('field_reviews', 'office'),
    ('library_templates', 'office'), ('member_acks', 'office'), ('site_notices', 'office'),
    ('safety_settings', 'office'), ('crew_alerts', 'recipient'),
    ('time_export_entries', 'closed'), ('hours_audit_log', 'closed'), ('hours_save_undo', 'closed'), ('tenant_permits', 'closed'),
    ('contact_reports', 'closed'), ('lead_enrichments', 'closed'), ('crm_settings', 'closed'),
    ('enrichment_usage', 'closed'), ('notice_reads', 'closed'), ('permit_sources', 'closed'), ('permits', 'closed'),
    ('builders', 'closed'), ('builder_contacts', 'closed'),
    ('permit_scans', 'closed'), ('lead_presets', 'closed'),
    ('lead_profile_versions', 'closed'), ('tenant_permit_counts', 'closed')
  ) as k (tbl, kind)
  join gx_test.read_kinds r using (kind)
) as m (tbl, owner, office, foreman, worker, owner_b, multi, invitee, signed_out)
cross join (values (1, 'owner'), (2, 'office'), (3, 'foreman'), (4, 'worker'), (5, 'owner.b'), (6, 'multi'),
  (7, 'invitee'), (8, 'signed out')) as p (n, persona);

-- The companies where a persona is owner or office: the only ones whose
-- page-written tables they may change.
create table gx_test.office_companies (persona text primary key, companies text);
insert into gx_test.office_companies values
  ('owner', 'A'), ('office', 'A'), ('foreman', ''), ('worker', ''), ('owner.b', 'B'), ('multi', 'AB'),
  ('invitee', ''), ('signed out', '');

create function gx_test.company_ids(p_companies text) returns uuid[]
language sql immutable
as $$
  select array(
    select case c when 'A' then 'a1000000-0000-4000-8000-000000000000'::uuid else 'b1000000-0000-4000-8000-000000000000'::uuid end
    from regexp_split_to_table(p_companies, '') c
    where c in ('A', 'B'))
$$;

-- The keys of a table's rows that the current role sees and that match a
-- condition; a refused read sees nothing. With p_expected, the rows the
-- matrix reasons about (for a view: the tables behind it).
create function gx_test.keys(p_tbl text, p_where text, p_expected boolean default false) returns text[]
language plpgsql
as $$
declare
  v_keys text[];
begin
  execute format('select coalesce(array_agg(k order by k), ''{}'') from (select %s as k from %s t where %s) s',
    (select key_expr from gx_test.tables where tbl = p_tbl),
    coalesce(case when p_expected then (select expected_from from gx_test.tables where tbl = p_tbl) end,
      format('public.%I', p_tbl)),
    p_where)
  into v_keys;
  return v_keys;
exception
  when insufficient_privilege then
    return '{}';
end
$$;
grant execute on function gx_test.keys(text, text, boolean) to anon, authenticated;
grant select on all tables in schema gx_test to anon, authenticated;

create function gx_test.read_rule(p_tbl text, p_persona text, p_rule text) returns text
language sql stable
as $$
  select case
    when p_rule = '-' then 'false'
    when p_rule = 'own' then format('user_id = %L', (select user_id from gx_test.personas where persona = p_persona))
    when p_rule = 'recipient' then format('member_id in (select m.id from public.memberships m
        where m.user_id = %L and m.status = ''active'')', (select user_id from gx_test.personas where persona = p_persona))
    when p_rule = 'crew' then format('%s in (select a.project_id from public.project_assignments a
        join public.memberships m on m.id = a.member_id where m.user_id = %L and m.status = ''active'')',
      case p_tbl when 'projects' then 'id' else 'project_id' end,
      (select user_id from gx_test.personas where persona = p_persona))
    when p_rule = 'crew lines' then format('(project_id in (%s) or member_id in (select c.member_id
        from public.project_assignments c where c.project_id in (%1$s)))',
      format('select a.project_id from public.project_assignments a join public.memberships m on m.id = a.member_id
        where m.user_id = %L and m.status = ''active''', (select user_id from gx_test.personas where persona = p_persona)))
    else format('%I = any (%L::uuid[])', (select tenant_col from gx_test.tables where tbl = p_tbl), gx_test.company_ids(p_rule))
  end
$$;

create function gx_test.insert_sql(p_tbl text, p_row jsonb) returns text
language sql stable
as $$
  select format('insert into public.%I (%s) select %2$s from jsonb_populate_record(null::public.%1$I, %3$L)',
    p_tbl, (select string_agg(quote_ident(k), ', ') from jsonb_object_keys(p_row) k), p_row)
$$;

-- One line per persona and table: reads, insert in A, insert in B, update,
-- delete. Inserts answer 1 or the refusal's SQLSTATE; updates and deletes
-- the rows touched (a filtered write touches none).
create function gx_test.walk() returns setof text
language plpgsql
as $$
declare
  r record;
  v_office uuid[];
  v_expected_keys text[];
  v_expected text;
  v_actual text;
  v_read text[];
  v_ins_a text; v_ins_b text; v_upd text; v_del text;
begin
  for r in
    select t.*, rd.persona, rd.rule, oc.companies
    from gx_test.reads rd
    join gx_test.tables t using (tbl)
    join gx_test.office_companies oc using (persona)
    order by rd.persona, t.tbl
  loop
    v_office := gx_test.company_ids(r.companies);
    v_expected_keys := gx_test.keys(r.tbl, gx_test.read_rule(r.tbl, r.persona, r.rule), true);
    v_expected := format('insert A %s, insert B %s, update %s, delete %s',
      case when r.page_writes like '%I%' and 'A' = any (regexp_split_to_array(r.companies, '')) then '1'
        else r.write_refusal end,
      case when r.page_writes like '%I%' and 'B' = any (regexp_split_to_array(r.companies, '')) then '1'
        else r.write_refusal end,
      case when r.page_writes like '%U%'
        then cardinality(gx_test.keys(r.tbl, format('%I = any (%L::uuid[])', r.tenant_col, v_office)))::text
        when r.page_writes = 'x' then r.write_refusal
        else '0' end,
      case when r.page_writes like '%D%'
        then cardinality(gx_test.keys(r.tbl, format('%s and %I = any (%L::uuid[])',
          r.probe_where, r.tenant_col, v_office)))::text
        when r.page_writes = 'x' then r.write_refusal
        else '0' end);

    perform gx_test.act_as(r.persona);
    v_read := gx_test.keys(r.tbl, 'true');
    v_ins_a := gx_test.attempt(gx_test.insert_sql(r.tbl,
      (select new_row from gx_test.candidates c where c.tbl = r.tbl and company = 'A')));
    v_ins_b := gx_test.attempt(gx_test.insert_sql(r.tbl,
      (select new_row from gx_test.candidates c where c.tbl = r.tbl and company = 'B')));
    v_upd := gx_test.attempt(r.update_sql);
    v_del := gx_test.attempt(r.delete_sql);
    perform gx_test.act_as(null);
    -- Signed out, the rights themselves may refuse a write before row
    -- security filters it: either way nothing changes.
    if r.persona = 'signed out' then
      v_upd := replace(v_upd, '42501', '0');
      v_del := replace(v_del, '42501', '0');
      v_expected := replace(replace(v_expected, 'update 42501', 'update 0'), 'delete 42501', 'delete 0');
    end if;

    return next is(v_read, v_expected_keys, format('%s reads %s: %s', r.persona, r.tbl, r.rule));
    v_actual := format('insert A %s, insert B %s, update %s, delete %s', v_ins_a, v_ins_b, v_upd, v_del);
    return next is(v_actual, v_expected, format('%s writes %s', r.persona, r.tbl));
  end loop;
end
$$;

select plan((select count(*)::integer * 2 from gx_test.reads) + 9);

select * from gx_test.walk();

-- The sweep above must have had rows to see and rows to change.
select ok((select count(*) from public.projects where tenant_id = 'b1000000-0000-4000-8000-000000000000') > 0,
  'company B has projects to hide');
select isnt(gx_test.keys('invites', 'true'), '{}'::text[], 'there are invites to hide');
select is(
  (select array_agg(tbl order by tbl) from gx_test.tables t
   where t.tenant_col = 'tenant_id' and cardinality(gx_test.keys(t.tbl, 'tenant_id = ''b1000000-0000-4000-8000-000000000000''', true)) = 0),
  null, 'every company table has rows of company B to hide');
select is(
  (select array_agg(c.relname::text order by c.relname) from pg_class c join pg_namespace n on n.oid = c.relnamespace
   where n.nspname = 'public' and c.relkind in ('r', 'v', 'p')
     and c.relname not in (select tbl from gx_test.tables)
     and not exists (select 1 from pg_depend d where d.objid = c.oid and d.deptype = 'e')),
  null, 'every table and view is in the matrix');

-- ---------------------------------------------------------------- edges

-- A removed foreman keeps only the sight of their own membership.
update public.memberships set status = 'removed', inactive_since = now()
where id = 'a2000000-0000-4000-8000-000000000003';
select gx_test.act_as('foreman');
select is(
  (select array[(select count(*) from public.tenants), (select count(*) from public.projects),
    (select count(*) from public.project_sites), (select count(*) from public.tenant_modules),
    (select count(*) from public.memberships)]),
  array[0, 0, 0, 0, 1]::bigint[],
  'a removed foreman sees no company, project, site or module, only their own membership');
select gx_test.act_as(null);

-- An office user can neither move a project into another company nor point
-- it at another company's customer.
select gx_test.act_as('multi');
select is(gx_test.attempt($$update public.projects set tenant_id = 'b1000000-0000-4000-8000-000000000000'
  where id = 'a3000000-0000-4000-8000-000000000002'$$), '42501', 'a project cannot move to another company');
select is(gx_test.attempt($$update public.projects set customer_id = 'b5000000-0000-4000-8000-000000000001'
  where id = 'a3000000-0000-4000-8000-000000000002'$$), '23503', 'a project cannot use another company''s customer');
select is(gx_test.attempt($$insert into public.project_sites (tenant_id, project_id, name)
  values ('b1000000-0000-4000-8000-000000000000', 'e3000000-0000-4000-8000-00000000000a', 'Crossed')$$),
  '23503', 'a site cannot join a project of another company');
select gx_test.act_as(null);

-- The invite token's hash is never readable by the page's roles.
select gx_test.act_as('owner');
select is(gx_test.attempt('select token_hash from public.invites'), '42501', 'owners cannot read invite token hashes');
select gx_test.act_as(null);

select * from finish();
rollback;
