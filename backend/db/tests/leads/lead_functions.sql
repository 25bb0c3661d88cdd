-- A won lead becoming its project (once, also when two people press Create at
-- once), the timeline and its first contact, the stage change every writer
-- leaves on the timeline, and the value rules the pipeline board shares:
-- each refusal by its code and sentence, persona by persona.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select * from no_plan();

\set cases `cat "${GX_ROOT:-.}/apps/admin/src/leads/pipelineCases.json"`
create temp table cases as select :'cases'::jsonb as c;

-- ---------------------------------------------------------------- value rules

select is(app.lead_value_cents((e ->> 'bid_cents')::bigint, (e ->> 'est_value_cents')::bigint)
    || ' ' || app.lead_weighted_cents(app.lead_value_cents((e ->> 'bid_cents')::bigint,
      (e ->> 'est_value_cents')::bigint), (e ->> 'probability_pct')::integer),
  (e ->> 'value_cents') || ' ' || (e ->> 'weighted_cents'), 'pipeline value: ' || (e ->> 'why'))
from cases, jsonb_array_elements(c -> 'values') e;

-- ---------------------------------------------------------------- fixture

-- Company A: a won lead with its customer, site address and permit copy; a
-- won lead without a customer; a quoted one; and a lead of company B.
insert into public.leads (id, tenant_id, name, status, customer_id, site_address, address_parts, contact_name,
  permit_snapshot) values
  ('a6100000-0000-4000-8000-0000000000f1', 'a1000000-0000-4000-8000-000000000000', 'Test laneway at 12 Fake Lane',
    'won', 'a5000000-0000-4000-8000-000000000003', E'12 Fake Lane\nSurrey BC V3S 0A1',
    '{"line1": "12 Fake Lane", "line2": "", "city": "Surrey", "province": "BC", "postal_code": "V3S 0A1"}',
    'Pat Test', '{"permit_number": " BP-2026-09999 ", "address": "12 Fake Lane", "issued_on": "2026-11-02",
      "value_cents": 90000000, "builder_business": "Owner/Builder"}'),
  ('a6100000-0000-4000-8000-0000000000f2', 'a1000000-0000-4000-8000-000000000000', 'Test duplex without customer',
    'won', null, null, null, 'Pat Test', null),
  ('a6100000-0000-4000-8000-0000000000f3', 'a1000000-0000-4000-8000-000000000000', 'Test quoted addition',
    'quoted', 'a5000000-0000-4000-8000-000000000003', null, null, null, null),
  ('b6100000-0000-4000-8000-0000000000f1', 'b1000000-0000-4000-8000-000000000000', 'Test lead of Birchwood',
    'won', 'b5000000-0000-4000-8000-000000000001', null, null, null, null);

-- ---------------------------------------------------------------- crm_lead_to_project

create temp table project_refusals (persona text, tenant text, lead text, expected text, why text);
insert into project_refusals values
  ('foreman', 'a1', 'f1', '42501: only owners and office staff work on leads.', 'a foreman'),
  ('worker', 'a1', 'f1', '42501: only owners and office staff work on leads.', 'a worker'),
  ('owner.b', 'a1', 'f1', '42501: only owners and office staff work on leads.', 'another company''s owner'),
  ('owner.b', 'b1', 'f1', 'P0002: this lead is not in this company.', 'a lead of another company under one''s own'),
  ('signed out', 'a1', 'f1', '42501: permission denied for function crm_lead_to_project', 'someone signed out'),
  ('office', 'a1', 'f3', '22023: only a won lead becomes a project: set the stage to Won and save first.',
    'a lead that is not won'),
  ('office', 'a1', 'f2', '22023: choose the customer for this lead and save, then create the project.',
    'a won lead without a customer'),
  ('office', 'a1', 'f9', 'P0002: this lead is not in this company.', 'a lead that does not exist');
grant select on project_refusals to anon, authenticated;

create temp table project_results (actual text, expected text, why text);
grant insert, select on project_results to anon, authenticated;
insert into project_results
select gx_test.outcome(r.persona, format($$select public.crm_lead_to_project(%L, %L)$$,
    r.tenant || '000000-0000-4000-8000-000000000000', 'a6100000-0000-4000-8000-0000000000' || r.lead),
    $$select count(*) from public.projects where name like 'Test %'$$), r.expected, r.why
from project_refusals r;
select is(actual, expected, 'crm_lead_to_project refuses ' || why) from project_results;

select gx_test.act_as('office');
create temp table made as
select public.crm_lead_to_project('a1000000-0000-4000-8000-000000000000', 'a6100000-0000-4000-8000-0000000000f1') as answer;
select gx_test.act_as(null);
select is((select answer ->> 'created' from made), 'true', 'the office makes the project of a won lead');
select results_eq($$select p.tenant_id, p.name, p.status, p.customer_id, p.permit_number, s.name, s.address_parts,
    s.site_address, l.project_id = p.id
  from made m join public.projects p on p.id = (m.answer ->> 'project_id')::uuid
  join public.project_sites s on s.project_id = p.id
  join public.leads l on l.id = 'a6100000-0000-4000-8000-0000000000f1'$$,
  $$values ('a1000000-0000-4000-8000-000000000000'::uuid, 'Test laneway at 12 Fake Lane'::text, 'active'::text,
    'a5000000-0000-4000-8000-000000000003'::uuid, 'BP-2026-09999'::text, 'Test laneway at 12 Fake Lane'::text,
    '{"line1": "12 Fake Lane", "line2": "", "city": "Surrey", "province": "BC", "postal_code": "V3S 0A1"}'::jsonb,
    E'12 Fake Lane\nSurrey BC V3S 0A1'::text, true)$$,
  'with its name, customer, permit number and site address copied, and the lead linked to it');

select is(gx_test.outcome('owner', $$select public.crm_lead_to_project('a1000000-0000-4000-8000-000000000000',
    'a6100000-0000-4000-8000-0000000000f1')$$, $$select count(*) from public.projects where name like 'Test %'$$),
  'ok 1', 'a second call makes no second project');
select gx_test.act_as('multi');
select is(public.crm_lead_to_project('a1000000-0000-4000-8000-000000000000', 'a6100000-0000-4000-8000-0000000000f1'),
  jsonb_build_object('created', false, 'project_id', (select answer -> 'project_id' from made)),
  'and answers created false with the same project');
select gx_test.act_as(null);

-- A lead that became a project stays Won, on the page's own write too.
select is(gx_test.outcome('office', $$update public.leads set status = 'lost'
    where id = 'a6100000-0000-4000-8000-0000000000f1'$$, $$select status from public.leads
    where id = 'a6100000-0000-4000-8000-0000000000f1'$$),
  '23514: this lead became a project, so it stays Won.', 'a lead with a project cannot leave Won');
select is(gx_test.outcome('office', $$update public.leads set status = 'lost'
    where id = 'a6100000-0000-4000-8000-0000000000f2'$$, $$select status from public.leads
    where id = 'a6100000-0000-4000-8000-0000000000f2'$$),
  'ok lost', 'a won lead without a project may still be moved');
select is(gx_test.outcome('office', $$update public.leads set project_id = null
    where id = 'a6100000-0000-4000-8000-0000000000f1'$$, $$select 'changed'$$),
  '42501: permission denied for table leads', 'the page cannot unlink the project itself');

-- ---------------------------------------------------------------- two at once

-- Two real sessions of the office press Create on one won lead: the second
-- waits for the first and finds its project. Their work is committed, so it
-- is removed at the end.
create extension if not exists dblink;
select dblink_connect(name, format('dbname=%s user=postgres host=%s port=%s', current_database(),
  split_part(current_setting('unix_socket_directories'), ',', 1), current_setting('port')))
from (values ('setup'), ('one'), ('two')) s (name);
select dblink_exec('setup', $$
  insert into public.leads (id, tenant_id, name, status, customer_id)
  values ('a6100000-0000-4000-8000-0000000000e1', 'a1000000-0000-4000-8000-000000000000', 'Race test lead', 'won',
    'a5000000-0000-4000-8000-000000000003')$$);
select dblink_exec(name, 'begin'),
  (select x from dblink(name, $$select set_config('request.jwt.claims',
    '{"sub": "a0000000-0000-4000-8000-000000000002", "role": "authenticated"}', true)$$) as t (x text)),
  dblink_exec(name, 'set local role authenticated')
from (values ('one'), ('two')) s (name);

create temp table race (who text, answer jsonb);
insert into race
select 'one', x::jsonb from dblink('one', $$select public.crm_lead_to_project('a1000000-0000-4000-8000-000000000000',
  'a6100000-0000-4000-8000-0000000000e1')::text$$) as t (x text);
select dblink_send_query('two', $$select public.crm_lead_to_project('a1000000-0000-4000-8000-000000000000',
  'a6100000-0000-4000-8000-0000000000e1')::text$$);
select pg_sleep(0.3);
select is(dblink_is_busy('two'), 1, 'the second Create waits for the first');
select dblink_exec('one', 'commit');
insert into race select 'two', x::jsonb from dblink_get_result('two') as t (x text);
select count(*) from dblink_get_result('two', false) as t (x text);
select dblink_exec('two', 'commit');
select is((select answer from race where who = 'two'),
  (select jsonb_build_object('created', false, 'project_id', answer -> 'project_id') from race where who = 'one'),
  'and answers the project the first one made');
select is((select count(*) from public.projects where name = 'Race test lead'), 1::bigint, 'one project in all');

select dblink_exec('setup', $$
  delete from public.leads where id = 'a6100000-0000-4000-8000-0000000000e1';
  delete from public.projects where name = 'Race test lead'$$);
select dblink_disconnect(name) from (values ('setup'), ('one'), ('two')) s (name);

-- ---------------------------------------------------------------- crm_log_activity

create temp table log_refusals (persona text, tenant text, lead text, kind text, body text, outcome text,
  expected text, why text);
insert into log_refusals values
  ('foreman', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'call', null, null,
    '42501: only owners and office staff work on leads.', 'a foreman'),
  ('worker', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'call', null, null,
    '42501: only owners and office staff work on leads.', 'a worker'),
  ('owner.b', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'call', null, null,
    '42501: only owners and office staff work on leads.', 'another company''s owner'),
  ('signed out', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'call', null, null,
    '42501: permission denied for function crm_log_activity', 'someone signed out'),
  ('office', 'a1', 'b6100000-0000-4000-8000-0000000000f1', 'call', null, null,
    'P0002: this lead is not in this company.', 'a lead of another company'),
  ('office', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'status_change', 'Stage changed.', null,
    '22023: choose what happened: a call, a text, a site visit, a note or a bid sent.', 'a stage change typed by hand'),
  ('office', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'email_sent', 'Sent it.', null,
    '22023: choose what happened: a call, a text, a site visit, a note or a bid sent.', 'an e-mail typed by hand'),
  ('office', 'a1', 'a6100000-0000-4000-8000-0000000000f3', null, 'Called.', null,
    '22023: choose what happened: a call, a text, a site visit, a note or a bid sent.', 'no kind'),
  ('office', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'note', E' \n ', null,
    '22023: a note needs its text.', 'a note of blanks'),
  ('office', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'call', repeat('b', 4001), null,
    '22023: what happened is too long (4000 characters at most).', 'a text of 4001 characters'),
  ('office', 'a1', 'a6100000-0000-4000-8000-0000000000f3', 'call', null, repeat('r', 201),
    '22023: the result is too long (200 characters at most).', 'a result of 201 characters');
grant select on log_refusals to anon, authenticated;
create temp table log_results (actual text, expected text, why text);
grant insert, select on log_results to anon, authenticated;
insert into log_results
select gx_test.outcome(r.persona, format($$select public.crm_log_activity(%L, %L, %L, %L, %L)$$,
    r.tenant || '000000-0000-4000-8000-000000000000', r.lead, r.kind, r.body, r.outcome),
    $$select 'logged'$$), r.expected, r.why
from log_refusals r;
select is(actual, expected, 'crm_log_activity refuses ' || why) from log_results;
select is((select count(*) from public.lead_activities where lead_id = 'a6100000-0000-4000-8000-0000000000f3'),
  0::bigint, 'no refused call wrote an entry');

-- A note does not count as contact; the first call does, once.
select gx_test.act_as('office');
select public.crm_log_activity('a1000000-0000-4000-8000-000000000000', 'a6100000-0000-4000-8000-0000000000f3',
  'note', 'Met at the trade show.', '  ');
select is((select first_contact_at from public.leads where id = 'a6100000-0000-4000-8000-0000000000f3'), null,
  'a note is no first contact');
create temp table first_call as
select public.crm_log_activity('a1000000-0000-4000-8000-000000000000', 'a6100000-0000-4000-8000-0000000000f3',
  'call', E'  Called the owner.\n', ' Left a message ') as answer;
select gx_test.act_as(null);
select results_eq($$select a.kind, a.body, a.outcome, a.by_member_id, l.first_contact_at = a.at,
    (f.answer ->> 'first_contact_at')::timestamptz = a.at
  from first_call f join public.lead_activities a on a.id = (f.answer ->> 'id')::uuid
  join public.leads l on l.id = a.lead_id$$,
  $$values ('call'::text, 'Called the owner.'::text, 'Left a message'::text,
    'a2000000-0000-4000-8000-000000000002'::uuid, true, true)$$,
  'a call is logged trimmed, by the office person, and dates the first contact');
select is((select count(*) from public.lead_activities where lead_id = 'a6100000-0000-4000-8000-0000000000f3'
    and kind = 'note' and outcome is null), 1::bigint, 'an empty result is stored as none');

update public.leads set first_contact_at = '2026-01-05 10:00Z' where id = 'a6100000-0000-4000-8000-0000000000f3';
select gx_test.act_as('owner');
select public.crm_log_activity('a1000000-0000-4000-8000-000000000000', 'a6100000-0000-4000-8000-0000000000f3',
  'visit', repeat('v', 4000), null);
select gx_test.act_as(null);
select is((select first_contact_at from public.leads where id = 'a6100000-0000-4000-8000-0000000000f3'),
  '2026-01-05 10:00Z'::timestamptz, 'a later visit (of the longest text allowed) leaves the first contact as it was');

-- ---------------------------------------------------------------- customer from the contact

create temp table new_customer as
select '{"name": "Pat Test Homes", "customer_type": "general_contractor", "contact_name": "Pat Test",
  "contact_phone": "+16045550177", "contact_email": "pat@example.test", "billing_address": null,
  "gst_number": null, "payment_terms_days": 30}'::jsonb as row;
grant select on new_customer to anon, authenticated;

create temp table customer_refusals (persona text, tenant text, lead text, customer jsonb, expected text, why text);
insert into customer_refusals
select persona, tenant, lead, coalesce(customer, (select row from new_customer)), expected, why from (values
  ('foreman', 'a1', 'f2', null::jsonb, '42501: only owners and office staff work on leads.', 'a foreman'),
  ('owner.b', 'b1', 'f2', null, 'P0002: this lead is not in this company.', 'another company'),
  ('signed out', 'a1', 'f2', null, '42501: permission denied for function crm_lead_create_customer', 'someone signed out'),
  ('office', 'a1', 'f2', '{"name": "Pat Test Homes"}', '22023: the new customer''s fields are incomplete.',
    'a customer without its fields'),
  ('office', 'a1', 'f1', null, '22023: this lead has its customer already; reload the lead to see it.',
    'a lead that has its customer')
) v (persona, tenant, lead, customer, expected, why);
grant select on customer_refusals to anon, authenticated;
create temp table customer_results (actual text, expected text, why text);
grant insert, select on customer_results to anon, authenticated;
insert into customer_results
select gx_test.outcome(r.persona, format($$select public.crm_lead_create_customer(%L, %L, %L, %L)$$,
    r.tenant || '000000-0000-4000-8000-000000000000', 'a6100000-0000-4000-8000-0000000000' || r.lead,
    'a5100000-0000-4000-8000-0000000000f1', r.customer), $$select count(*) from public.customers where name = 'Pat Test Homes'$$),
  r.expected, r.why
from customer_refusals r;
select is(actual, expected, 'crm_lead_create_customer refuses ' || why) from customer_results;

select gx_test.act_as('office');
select public.crm_lead_create_customer('a1000000-0000-4000-8000-000000000000', 'a6100000-0000-4000-8000-0000000000f2',
  'a5100000-0000-4000-8000-0000000000f1', (select row from new_customer));
select gx_test.act_as(null);
select results_eq($$select c.tenant_id, c.name, c.contact_name, c.contact_email, c.payment_terms_days, l.customer_id = c.id
  from public.customers c join public.leads l on l.id = 'a6100000-0000-4000-8000-0000000000f2'
  where c.id = 'a5100000-0000-4000-8000-0000000000f1'$$,
  $$values ('a1000000-0000-4000-8000-000000000000'::uuid, 'Pat Test Homes'::text, 'Pat Test'::text,
    'pat@example.test'::text, 30, true)$$,
  'the customer is made from the contact and linked to the lead in one call');
select is(gx_test.outcome('office', $$select public.crm_lead_create_customer('a1000000-0000-4000-8000-000000000000',
    'a6100000-0000-4000-8000-0000000000f2', 'a5100000-0000-4000-8000-0000000000f2',
    (select row from new_customer))$$, $$select 'made'$$),
  '22023: this lead has its customer already; reload the lead to see it.', 'a second press makes no second customer');

-- ---------------------------------------------------------------- stage changes

select gx_test.act_as('office');
update public.leads set status = 'won' where id = 'a6100000-0000-4000-8000-0000000000f3';
update public.leads set status = 'won', name = 'Test quoted addition, won' where id = 'a6100000-0000-4000-8000-0000000000f3';
select gx_test.act_as(null);
update public.leads set status = 'lost' where id = 'a6100000-0000-4000-8000-0000000000f3';
select results_eq($$select body, by_member_id from public.lead_activities
  where lead_id = 'a6100000-0000-4000-8000-0000000000f3' and kind = 'status_change' order by at, body$$,
  $$values ('Stage changed from Quoted to Won.'::text, 'a2000000-0000-4000-8000-000000000002'::uuid),
    ('Stage changed from Won to Lost.'::text, null::uuid)$$,
  'every change of stage is on the timeline with who made it (none for the backend), and a save that keeps the stage adds nothing');

select * from finish();
rollback;
