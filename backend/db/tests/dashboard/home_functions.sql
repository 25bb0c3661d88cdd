-- The home dashboard's three functions: who sees which section, a module
-- off giving null, and every count over a small company of its own whose
-- rows sit on each count's edge (yesterday 23:59, due today, 15 minutes).
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(23);

-- The start of today in a company's calendar, as the page sends it.
create function gx_test.day_start(p_tenant uuid) returns timestamptz
language sql stable
as $$
  select date_trunc('day', now() at time zone t.time_zone) at time zone t.time_zone
  from public.tenants t where t.id = p_tenant
$$;
grant execute on function gx_test.day_start(uuid) to anon, authenticated;

-- One call's answer as a persona.
create function gx_test.answer(p_persona text, p_call text) returns jsonb
language plpgsql
as $$
declare
  v_answer jsonb;
begin
  perform gx_test.act_as(p_persona);
  execute p_call into v_answer;
  perform gx_test.act_as(null);
  return v_answer;
end
$$;

create function gx_test.home_call(p_tenant text) returns text
language sql
as $$
  select format('select public.admin_home(%L, gx_test.day_start(%L))', p_tenant, p_tenant)
$$;

-- Which sections a persona's answer holds, as "name:shown" pairs.
create function gx_test.sections(p_persona text, p_tenant uuid) returns text
language plpgsql
as $$
declare
  v_home jsonb;
  v_hours jsonb;
  v_field jsonb;
begin
  perform gx_test.act_as(p_persona);
  v_home := public.admin_home(p_tenant, gx_test.day_start(p_tenant));
  v_hours := public.admin_home_hours(p_tenant);
  v_field := public.admin_home_field(p_tenant);
  perform gx_test.act_as(null);
  return (select string_agg(k || ':' || (v is not null and v <> 'null'), ' ' order by k)
    from (select key, value from jsonb_each(v_home - 'modules') union all
      select 'hours', v_hours union all
      select key, value from jsonb_each(v_field)) s (k, v));
exception
  when others then
    perform gx_test.act_as(null);
    return sqlstate || ': ' || sqlerrm;
end
$$;

-- ---------------------------------------------------------------- who sees what (company A)

select is(gx_test.sections(persona, 'a1000000-0000-4000-8000-000000000000'), expected, persona || ' of company A')
from (values
  ('owner', 'billing:true crm:true field:true hours:true people:true projects:true safety:true time:true'),
  ('office', 'billing:true crm:true field:true hours:true people:true projects:true safety:true time:true'),
  ('foreman', 'billing:false crm:false field:false hours:false people:false projects:true safety:false time:false'),
  ('worker', '42501: only the company''s owners, office staff and foremen see its dashboard.'),
  ('owner.b', '42501: only the company''s owners, office staff and foremen see its dashboard.')
) w (persona, expected);

select is(gx_test.outcome('signed out', gx_test.home_call('a1000000-0000-4000-8000-000000000000'), 'select 1'),
  '42501: permission denied for function admin_home', 'nobody signed in gets nothing');
select is(gx_test.outcome('signed out', $$select public.admin_home_field('a1000000-0000-4000-8000-000000000000')$$,
  'select 1'), '42501: permission denied for function admin_home_field', 'nor the field figures');

select is(gx_test.answer('foreman', gx_test.home_call('a1000000-0000-4000-8000-000000000000')) -> 'projects',
  '{"active": 1, "missing_site": 0}', 'a foreman counts only the project they are on');

select is(gx_test.outcome('owner', $$select public.admin_home('a1000000-0000-4000-8000-000000000000', null)$$,
  'select 1'), '22023: say when today starts in the company''s calendar.', 'the start of today is required');

-- ---------------------------------------------------------------- a small company of its own

insert into public.tenants (id, name) values ('f1000000-0000-4000-8000-000000000000', 'Fir Test Framing');
insert into public.tenant_modules (tenant_id, module, enabled)
select 'f1000000-0000-4000-8000-000000000000', m, true
from unnest(array['time_hours', 'crm', 'billing', 'field_safety']) m;
insert into public.hours_settings (tenant_id, period_type, anchor_date)
values ('f1000000-0000-4000-8000-000000000000', 'weekly', app.company_today('f1000000-0000-4000-8000-000000000000'));

insert into auth.users (id, email)
select ('f0000000-0000-4000-8000-00000000000' || n)::uuid, 'fir' || n || '@example.test' from generate_series(1, 7) n;
insert into gx_test.personas values ('fir owner', 'fir1@example.test', 'f0000000-0000-4000-8000-000000000001');
-- 1 owner, 2 office, 3 worker on the running project, 4 worker only on the
-- closed one, 5 foreman on nothing, 6 worker removed, 7 worker on the
-- project without an address.
insert into public.memberships (id, tenant_id, user_id, role, status)
select ('f2000000-0000-4000-8000-00000000000' || n)::uuid, 'f1000000-0000-4000-8000-000000000000',
  ('f0000000-0000-4000-8000-00000000000' || n)::uuid, r, s
from (values (1, 'owner', 'active'), (2, 'office', 'active'), (3, 'worker', 'active'), (4, 'worker', 'active'),
  (5, 'foreman', 'active'), (6, 'worker', 'removed'), (7, 'worker', 'active')) m (n, r, s);

-- 1 running with its address, 2 with a site but no address, 3 without a site, 4 closed.
insert into public.projects (id, tenant_id, name, status)
select ('f3000000-0000-4000-8000-00000000000' || n)::uuid, 'f1000000-0000-4000-8000-000000000000', 'Fir ' || n,
  case when n = 4 then 'closed' else 'active' end
from generate_series(1, 4) n;
insert into public.project_sites (tenant_id, project_id, name, site_address) values
  ('f1000000-0000-4000-8000-000000000000', 'f3000000-0000-4000-8000-000000000001', 'Fir 1', '12 Fir St, Surrey BC'),
  ('f1000000-0000-4000-8000-000000000000', 'f3000000-0000-4000-8000-000000000002', 'Fir 2', null),
  ('f1000000-0000-4000-8000-000000000000', 'f3000000-0000-4000-8000-000000000004', 'Fir 4', '4 Old Rd, Surrey BC');
insert into public.project_assignments (tenant_id, member_id, project_id) values
  ('f1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000003', 'f3000000-0000-4000-8000-000000000001'),
  ('f1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000004', 'f3000000-0000-4000-8000-000000000004'),
  ('f1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000007', 'f3000000-0000-4000-8000-000000000002');

-- Open, expired, used and cancelled.
insert into public.invites (tenant_id, email, display_name, role, token_hash, expires_at, redeemed_at, revoked_at)
select 'f1000000-0000-4000-8000-000000000000', 'invite' || n || '@example.test', 'Invite ' || n, 'worker',
  encode(extensions.digest('fir invite ' || n, 'sha256'), 'hex'), now() + e, r, c
from (values (1, interval '3 days', null::timestamptz, null::timestamptz), (2, interval '-1 minute', null, null),
  (3, interval '3 days', now(), null), (4, interval '3 days', null, now())) i (n, e, r, c);

-- Held forms: one waiting, one decided.
insert into public.field_quarantine (id, tenant_id, envelope, review_status, reviewed_at)
values ('f4000000-0000-4000-8000-000000000001', 'f1000000-0000-4000-8000-000000000000', '{}', 'pending', null),
  ('f4000000-0000-4000-8000-000000000002', 'f1000000-0000-4000-8000-000000000000', '{}', 'accepted', now());

-- Forms: today's FLHA on project 1, one at 23:59 yesterday on project 2,
-- incidents with and without a review.
insert into public.field_records (id, tenant_id, project_id, record_type, received_at)
select ('f5000000-0000-4000-8000-00000000000' || n)::uuid, 'f1000000-0000-4000-8000-000000000000',
  ('f3000000-0000-4000-8000-00000000000' || p)::uuid, k, gx_test.day_start('f1000000-0000-4000-8000-000000000000') + at
from (values (1, 1, 'flha', interval '1 minute'), (2, 2, 'flha', interval '-1 minute'),
  (3, 1, 'incident', interval '-3 days'), (4, 1, 'incident', interval '-2 days'), (5, 1, 'toolbox', interval '0'))
  f (n, p, k, at);
insert into public.field_reviews (tenant_id, op_id) values
  ('f1000000-0000-4000-8000-000000000000', 'f5000000-0000-4000-8000-000000000004');

-- Photos: late, not late yet, arrived, and one of a held form.
insert into public.field_attachments (id, tenant_id, op_id, state, storage_path, created_at)
select ('f6000000-0000-4000-8000-00000000000' || n)::uuid, 'f1000000-0000-4000-8000-000000000000', f::uuid, s,
  'f1000000-0000-4000-8000-000000000000/' || f || '/f6000000-0000-4000-8000-00000000000' || n, now() - age
from (values (1, 'f5000000-0000-4000-8000-000000000001', 'pending', interval '16 minutes'),
  (2, 'f5000000-0000-4000-8000-000000000001', 'pending', interval '14 minutes'),
  (3, 'f5000000-0000-4000-8000-000000000003', 'complete', interval '3 days'),
  (4, 'f4000000-0000-4000-8000-000000000001', 'quarantined', interval '2 days')) a (n, f, s, age);

-- Clock-ins today on projects 1 (has its FLHA), 2 (its FLHA came yesterday),
-- 4 (closed) and only a clock-out on 3; a clock-in on 3 yesterday.
insert into public.time_punches (tenant_id, project_id, subject_member_id, kind, punched_at, work_date, problems)
select 'f1000000-0000-4000-8000-000000000000', ('f3000000-0000-4000-8000-00000000000' || p)::uuid,
  ('f2000000-0000-4000-8000-00000000000' || m)::uuid, k, now(),
  app.company_today('f1000000-0000-4000-8000-000000000000') - d, '{}'
from (values (1, 3, 'in', 0), (2, 7, 'in', 0), (4, 4, 'in', 0), (3, 5, 'out', 0), (3, 5, 'in', 1)) t (p, m, k, d);

-- Clock-in problems of the running week: a missing clock-out, one outside
-- the site, one the office already typed the day of, and one of last week.
insert into public.time_punches (tenant_id, project_id, subject_member_id, kind, punched_at, work_date, problems)
select 'f1000000-0000-4000-8000-000000000000', 'f3000000-0000-4000-8000-000000000001',
  ('f2000000-0000-4000-8000-00000000000' || m)::uuid, 'in', now(),
  app.company_today('f1000000-0000-4000-8000-000000000000') - d, c
from (values (3, 0, array['no_out']), (7, 0, array['site_outside']), (4, 0, array['double_in']),
  (3, 1, array['no_out'])) t (m, d, c);
insert into public.time_exports (id, tenant_id, period_start, period_end, entry_count, total_hours)
values ('f7000000-0000-4000-8000-000000000001', 'f1000000-0000-4000-8000-000000000000',
  current_date - 30, current_date - 24, 1, 8);
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source, export_id)
select 'f1000000-0000-4000-8000-000000000000', ('f2000000-0000-4000-8000-00000000000' || m)::uuid,
  ('f3000000-0000-4000-8000-00000000000' || p)::uuid, app.company_today('f1000000-0000-4000-8000-000000000000') - d,
  h, s, src, x::uuid
from (values (4, 4, 0, 8, 'approved', 'office', null), (3, 1, 2, 8, 'entered', 'field', null),
  (3, 1, 3, 7.5, 'entered', 'foreman', null), (7, 2, 2, 6, 'approved', 'field', null),
  (7, 2, 30, 8, 'approved', 'office', 'f7000000-0000-4000-8000-000000000001')) e (m, p, d, h, s, src, x);

-- Leads: follow-ups today, late, tomorrow and on a lost lead; bids due
-- today, in 7 and 8 days and yesterday; won with and without a project.
insert into public.leads (tenant_id, name, status, follow_up_on, bid_due_on, project_id)
select 'f1000000-0000-4000-8000-000000000000', 'Lead ' || n, s, app.company_today('f1000000-0000-4000-8000-000000000000') + f,
  app.company_today('f1000000-0000-4000-8000-000000000000') + b, p::uuid
from (values (1, 'new', 0, null, null), (2, 'contacted', -1, null, null), (3, 'quoted', 1, null, null),
  (4, 'lost', -1, 0, null), (5, 'new', null, 0, null), (6, 'contacted', null, 7, null), (7, 'quoted', null, 8, null),
  (8, 'new', null, -1, null), (9, 'won', null, null, null), (10, 'won', -3, 2, 'f3000000-0000-4000-8000-000000000001'))
  l (n, s, f, b, p);

-- Invoices: overdue with a balance, due today, overdue but paid, a draft and a void.
insert into public.invoices (tenant_id, project_id, status, number, number_text, issue_date, terms_days, due_date,
  bill_to, subtotal_cents, total_cents, paid_cents, voided_at)
select 'f1000000-0000-4000-8000-000000000000', 'f3000000-0000-4000-8000-000000000001', s, n, 'F-' || n,
  app.company_today('f1000000-0000-4000-8000-000000000000') - 40, 30,
  app.company_today('f1000000-0000-4000-8000-000000000000') - d, '{"name": "Fir Client"}', t, t, p,
  case when s = 'void' then now() end
from (values (1, 'issued', 1, 100000, 40000), (2, 'issued', 0, 50000, 0), (3, 'issued', 5, 70000, 70000),
  (4, 'draft', 1, 90000, 0), (5, 'void', 1, 80000, 0)) i (n, s, d, t, p);

-- The orientation's second version: worker 3 signed it, foreman 5 only the first.
insert into public.library_templates (tenant_id, template_key, record_type, version, title, is_current)
values ('f1000000-0000-4000-8000-000000000000', 'orientation', 'orientation', 1, 'Fir orientation', false),
  ('f1000000-0000-4000-8000-000000000000', 'orientation', 'orientation', 2, 'Fir orientation', true);
insert into public.member_acks (tenant_id, member_id, template_key, doc_kind, version) values
  ('f1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000003', 'orientation', 'orientation', 2),
  ('f1000000-0000-4000-8000-000000000000', 'f2000000-0000-4000-8000-000000000005', 'orientation', 'orientation', 1);

create function gx_test.fir(p_call text) returns jsonb
language sql
as $$ select gx_test.answer('fir owner', p_call) $$;

-- ---------------------------------------------------------------- the counts

select is(gx_test.fir($$select public.admin_home('f1000000-0000-4000-8000-000000000000',
    gx_test.day_start('f1000000-0000-4000-8000-000000000000'))$$) -> 'projects',
  '{"active": 3, "missing_site": 2}', 'projects: three running, two of them without an address (a site without one, or no site)');
select is(gx_test.fir($$select public.admin_home('f1000000-0000-4000-8000-000000000000',
    gx_test.day_start('f1000000-0000-4000-8000-000000000000'))$$) -> 'people',
  '{"invites_open": 1, "members_active": 6, "crew_unassigned": 2}',
  'people: the removed worker is not counted; a worker only on a closed project is on no project');
select is(gx_test.fir($$select public.admin_home('f1000000-0000-4000-8000-000000000000',
    gx_test.day_start('f1000000-0000-4000-8000-000000000000'))$$) -> 'field',
  '{"photos_late": 1, "reviews_pending": 1, "flha_missing_today": 1}',
  'field: a photo 16 minutes old is late, 14 not yet; an FLHA at 23:59 yesterday does not count today');
select is(gx_test.fir($$select public.admin_home('f1000000-0000-4000-8000-000000000000',
    gx_test.day_start('f1000000-0000-4000-8000-000000000000'))$$) -> 'crm',
  '{"leads_open": 7, "bids_due_soon": 2, "follow_ups_due": 2, "won_no_project": 1}',
  'crm: follow-ups today and late, bids due from today to today + 7, lost and won leads not open');
select is(gx_test.fir($$select public.admin_home('f1000000-0000-4000-8000-000000000000',
    gx_test.day_start('f1000000-0000-4000-8000-000000000000'))$$) -> 'billing',
  '{"unpaid_cents": 110000, "overdue_cents": 60000, "overdue_count": 1}',
  'billing: an invoice due today is not overdue; paid, draft and void invoices owe nothing');
select is(gx_test.fir($$select public.admin_home_hours('f1000000-0000-4000-8000-000000000000')$$),
  '{"to_export_count": 2, "unapproved_count": 2, "unapproved_hours": 15.5}',
  'hours: waiting lines and their hours, approved lines not exported');
select is(gx_test.fir($$select public.admin_home_field('f1000000-0000-4000-8000-000000000000')$$) -> 'safety',
  '{"orientation_missing": 3, "incidents_unreviewed": 1, "orientation_published": true}',
  'safety: an older version''s sign-off does not count for the current orientation');
select is(gx_test.fir($$select public.admin_home_field('f1000000-0000-4000-8000-000000000000')$$) -> 'time',
  jsonb_build_object('punch_problems', 2, 'site_unverified', 1,
    'period_start', app.company_today('f1000000-0000-4000-8000-000000000000'),
    'period_end', app.company_today('f1000000-0000-4000-8000-000000000000') + 6),
  'time: a day the office typed is fixed; last week''s problem is not in this pay period');
select is((select gx_test.fir($$select public.admin_home('f1000000-0000-4000-8000-000000000000',
    gx_test.day_start('f1000000-0000-4000-8000-000000000000') - interval '1 day')$$) -> 'crm' ->> 'follow_ups_due'),
  '1', 'the day p_day_start falls in is today: yesterday only the late follow-up was due');

-- ---------------------------------------------------------------- modules off, nothing published

delete from public.library_templates where tenant_id = 'f1000000-0000-4000-8000-000000000000';
select is(gx_test.fir($$select public.admin_home_field('f1000000-0000-4000-8000-000000000000')$$) -> 'safety',
  '{"orientation_missing": 0, "incidents_unreviewed": 1, "orientation_published": false}',
  'with no orientation published nobody is counted as missing it');

update public.tenant_modules set enabled = false
where tenant_id = 'f1000000-0000-4000-8000-000000000000' and module = 'field_safety';
select is(gx_test.fir($$select public.admin_home_field('f1000000-0000-4000-8000-000000000000')$$),
  '{"time": null, "safety": null}', 'Field Safety off: no safety figures and no clock-in checks');

update public.tenant_modules set enabled = false where tenant_id = 'f1000000-0000-4000-8000-000000000000';
select is(gx_test.fir($$select public.admin_home('f1000000-0000-4000-8000-000000000000',
    gx_test.day_start('f1000000-0000-4000-8000-000000000000'))$$) - 'projects' - 'people',
  '{"crm": null, "field": null, "billing": null, "modules": {"crm": false, "billing": false, "time_hours": false, "field_safety": false}}',
  'every module off: only the flags, the projects and the people are left');
select is(gx_test.fir($$select public.admin_home_hours('f1000000-0000-4000-8000-000000000000')$$), null,
  'Time & Hours off: no hours section');
delete from public.tenant_modules where tenant_id = 'f1000000-0000-4000-8000-000000000000';
select is(gx_test.fir($$select public.admin_home('f1000000-0000-4000-8000-000000000000',
    gx_test.day_start('f1000000-0000-4000-8000-000000000000'))$$) -> 'modules',
  '{"crm": false, "billing": false, "time_hours": false, "field_safety": false}', 'a missing module row is off');

select * from finish();
rollback;
