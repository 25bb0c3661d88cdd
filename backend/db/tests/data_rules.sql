-- The rules the tables hold whoever writes them (database functions, the
-- phone side, the backend's jobs): references that refuse removal, rows that
-- cannot point into another company or at another row's files, and the
-- value rules the features state.
begin;
\ir lib/personas.psql
\ir lib/company_rows.psql

-- Names for the rows the fixture made in company A.
create temp view a_rows as
select
  (select id from public.project_milestones where tenant_id = 'a1000000-0000-4000-8000-000000000000'
   and name = 'Probe milestone') as milestone,
  (select id from public.project_expenses where tenant_id = 'a1000000-0000-4000-8000-000000000000'
   and amount_cents = 12500) as expense,
  (select id from public.leads where tenant_id = 'a1000000-0000-4000-8000-000000000000' and name = 'Probe lead') as lead,
  (select id from public.invoices where tenant_id = 'a1000000-0000-4000-8000-000000000000' limit 1) as invoice,
  (select id from public.estimates where tenant_id = 'a1000000-0000-4000-8000-000000000000'
   and title = 'Probe estimate') as estimate,
  (select op_id from public.field_reviews where tenant_id = 'a1000000-0000-4000-8000-000000000000' limit 1) as review;

create temp table bad_writes (sql text, expected text, why text);
insert into bad_writes values
  -- Still in use.
  ($$delete from public.project_milestones where id = (select milestone from a_rows)$$, '23503',
    'removing a milestone that an expense or hours line uses'),
  ($$delete from public.customers where id = 'b5000000-0000-4000-8000-000000000001'$$, '23503',
    'deleting a customer that leads, estimates and invoices use'),
  ($$delete from public.estimates where id = (select estimate from a_rows)$$, '23503',
    'deleting an estimate that was sent once or that an invoice bills'),
  -- Across companies.
  ($$update public.time_entries set project_id = 'b3000000-0000-4000-8000-000000000001'
     where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$, '23503', 'an hours line on another company''s project'),
  ($$update public.project_expenses set project_id = 'a3000000-0000-4000-8000-000000000002'
     where id = (select expense from a_rows)$$, '23503', 'an expense whose milestone is of another project'),
  ($$update public.leads set owner_member_id = 'b2000000-0000-4000-8000-000000000001'
     where id = (select lead from a_rows)$$, '23503', 'a lead followed up by another company''s member'),
  -- Files of another row.
  ($$update public.project_expenses set receipt_path = 'b1000000-0000-4000-8000-000000000000/' || id || '/r.pdf'
     where id = (select expense from a_rows)$$, '23514', 'a receipt in another company''s folder'),
  ($$update public.project_expenses set receipt_path = 'a1000000-0000-4000-8000-000000000000/'
     || 'a3000000-0000-4000-8000-000000000001/r.pdf' where id = (select expense from a_rows)$$, '23514',
    'a receipt under another expense'),
  ($$update public.field_attachments set storage_path = tenant_id || '/' || gen_random_uuid() || '/' || id
     where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$, '23514', 'a photo under another form'),
  -- The features' value rules.
  ($$insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, source)
     values ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
       'a3000000-0000-4000-8000-000000000001', '2001-01-08', 3, 'office')$$, '23505',
    'a second hours line for one person, project and day'),
  ($$update public.time_entries set hours = 7.3 where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$, '23514',
    'hours that are not whole quarter hours'),
  ($$update public.time_entries set status = 'entered' where export_id is not null$$, '23514',
    'an exported line that is not approved'),
  ($$insert into public.project_milestones (tenant_id, project_id, name)
     values ('a1000000-0000-4000-8000-000000000000', 'a3000000-0000-4000-8000-000000000001', 'PROBE MILESTONE')$$,
    '23505', 'two milestones of a project named alike but for case'),
  ($$insert into public.project_milestones (tenant_id, project_id, name, is_current)
     select tenant_id, project_id, 'Second current ' || n, true from public.project_milestones, generate_series(1, 2) n
     where id = (select milestone from a_rows)$$, '23505', 'two current milestones on one project'),
  ($$insert into public.member_pay_rates (tenant_id, member_id, effective_from, rate_cents)
     values ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004', '2002-01-01', 100001)$$,
    '23514', 'a pay rate over $1,000.00 an hour'),
  ($$update public.leads set project_id = 'a3000000-0000-4000-8000-000000000001', status = 'quoted'
     where id = (select lead from a_rows)$$, '23514', 'a lead with a project that is not Won'),
  ($$update public.invoices set paid_cents = total_cents + 1 where id = (select invoice from a_rows)$$, '23514',
    'more paid than the invoice total'),
  ($$update public.invoices set status = 'issued' where id = (select invoice from a_rows)$$, '23514',
    'a sent invoice without number, date or terms'),
  ($$update public.field_reviews set note = 'Changed' where op_id = (select review from a_rows)$$, '23514',
    'a review changed after it was made'),
  ($$insert into public.library_templates (tenant_id, template_key, record_type, version, title)
     values ('a1000000-0000-4000-8000-000000000000', 'swp.orientation', 'orientation', 1, 'Second')$$, '23514',
    'an orientation under another key'),
  ($$insert into public.lead_profiles (tenant_id, cities, include_keywords) values
     ('a1000000-0000-4000-8000-000000000000', '{probe-city}', '{"Framing": 3}')
     on conflict (tenant_id) do update set include_keywords = excluded.include_keywords$$, '23514',
    'a keyword that is not in lower case'),
  ($$insert into public.safety_settings (tenant_id, morning_time) values ('a1000000-0000-4000-8000-000000000000', '07:12')
     on conflict (tenant_id) do update set morning_time = excluded.morning_time$$, '23514',
    'a reminder time off the five-minute steps'),
  ($$update public.tenants set time_zone = 'Vancouver; drop table x' where id = 'a1000000-0000-4000-8000-000000000000'$$,
    '23514', 'a time zone that is not a zone name');

select plan((select count(*)::integer from bad_writes) + 5);

select is(gx_test.attempt(sql), expected, 'refuses ' || why) from bad_writes;

-- What the same rules allow.
select is(gx_test.attempt($$update public.project_expenses set receipt_path = tenant_id || '/' || id || '/receipt-1.pdf'
  where id = (select expense from a_rows)$$), '1', 'a receipt in its own expense''s folder is kept');
select is(gx_test.attempt($$insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, source)
  values ('a1000000-0000-4000-8000-000000000000', 'a2000000-0000-4000-8000-000000000004',
    'a3000000-0000-4000-8000-000000000002', '2001-01-08', 3, 'field')$$), '1',
  'the same person and day on another project is a line of its own');
select is(gx_test.attempt($$update public.leads set contact_email = 'Dana.Sample@fakeview.example.test'
  where id = (select lead from a_rows)$$), '1', 'a lead''s e-mail keeps the case of its local part');

-- Deleting a lead takes its timeline and keeps its e-mails.
delete from public.leads where id = (select lead from a_rows);
select is((select count(*) from public.lead_activities a where not exists (select 1 from public.leads l where l.id = a.lead_id)),
  0::bigint, 'a deleted lead''s timeline goes with it');
select is((select count(*) from public.lead_emails where tenant_id = 'a1000000-0000-4000-8000-000000000000'
  and lead_id is null), 1::bigint, 'a deleted lead''s e-mails stay as the record of what was sent');

select * from finish();
rollback;
