-- The lead inbox and lead engine settings functions: who may call them (each
-- refusal by its code and sentence), saving a permit as a lead in one go,
-- dismissing with Undo, the profile's preview and save, the contact search
-- switch and the e-mail templates.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(27);

-- A small feed that only this test's companies watch.
insert into public.permit_sources (id, city, format, attribution) values ('gx-test', 'Testville', 'ods_json',
  'Test licence notice.');
update public.lead_profiles set cities = '{gx-test}', preset = 'framing', min_value_cents = '{}', hot_at = 8, warm_at = 4,
  include_keywords = '{"wood frame": 5, "laneway": 4}', exclude_keywords = '{interior alteration}'
where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select app.permit_scan_record('gx-test', now(), 4, jsonb_build_array(
  jsonb_build_object('external_id', 'T-1', 'permit_number', 'T-1', 'address', '1 Elm St', 'issued_on', current_date - 2,
    'stage', 'build', 'value_cents', 90000000, 'work_description', 'New wood frame house',
    'builder_business', 'NORTHSHORE  BUILD GROUP'),
  jsonb_build_object('external_id', 'T-2', 'permit_number', 'T-2', 'address', '2 Elm St', 'issued_on', current_date - 2,
    'stage', 'build', 'value_cents', 50000000, 'work_description', 'New laneway house',
    'builder_business', 'owner/builder'),
  jsonb_build_object('external_id', 'T-3', 'permit_number', 'T-3', 'address', '3 Elm St', 'issued_on', current_date - 1,
    'stage', 'build', 'value_cents', 3000000, 'work_description', 'Interior alteration', 'builder_business', 'Acme Test Ltd'),
  jsonb_build_object('external_id', 'T-4', 'permit_number', 'T-4', 'address', '4 Elm St', 'issued_on', current_date - 90,
    'stage', 'build', 'value_cents', 90000000, 'work_description', 'New wood frame house', 'builder_business', '')),
  '[]', null);

create temp table fx (name text primary key, id uuid);
insert into fx select external_id, id from public.permits where source_id = 'gx-test';

-- A permit in Birchwood's inbox only.
insert into public.permits (source_id, external_id, permit_number, address, city, issued_on)
values ('gx-test', 'B-1', 'B-1', '9 Birch Rd', 'Testville', current_date);
insert into public.tenant_permits (tenant_id, permit_id, tier)
select 'b1000000-0000-4000-8000-000000000000', id, 'warm' from public.permits where external_id = 'B-1';
insert into fx select 'b permit', id from public.permits where source_id = 'gx-test' and external_id = 'B-1';
grant select on fx to anon, authenticated;

create function pg_temp.call(p_sql text) returns text language sql as $$
  select replace(replace(p_sql, ':a', '''a1000000-0000-4000-8000-000000000000'''), ':b',
    '''b1000000-0000-4000-8000-000000000000''')
$$;

-- ---------------------------------------------------------------- who may call

create temp table fx_calls (fn text, sql text);
insert into fx_calls values
  ('crm_permit_inbox', 'select public.crm_permit_inbox(:a, ''inbox'', ''hot'', null, 25, 0)'),
  ('crm_permit_feed_status', 'select public.crm_permit_feed_status(:a)'),
  ('crm_permit_cities', 'select public.crm_permit_cities(:a)'),
  ('crm_save_permit_as_lead', 'select public.crm_save_permit_as_lead(:a, (select id from fx where name = ''T-1''), null, true)'),
  ('crm_dismiss_permit', 'select public.crm_dismiss_permit(:a, (select id from fx where name = ''T-1''), false)'),
  ('crm_lead_profile_preview', 'select public.crm_lead_profile_preview(:a, ''{"cities": ["gx-test"]}'')'),
  ('crm_save_lead_profile', 'select public.crm_save_lead_profile(:a, ''{"cities": ["gx-test"]}'')'),
  ('crm_set_auto_enrich', 'select public.crm_set_auto_enrich(:a, true)'),
  ('crm_save_email_template', 'select public.crm_save_email_template(:a, null, ''N'', ''S'', ''B'', true)');
grant select on fx_calls to anon, authenticated;

select is(
  (select string_agg(distinct gx_test.outcome(p.persona, pg_temp.call(c.sql), 'select 1'), ' | ')
   from fx_calls c cross join (values ('foreman'), ('worker'), ('owner.b'), ('invitee')) p (persona)),
  '42501: Only the owner and office of the company can work its lead inbox and lead engine settings.',
  'foremen, crews, another company''s owner and strangers are refused by every function');
select is(
  (select string_agg(distinct gx_test.outcome('signed out', pg_temp.call(c.sql), 'select 1'), ' | ') from fx_calls c),
  '42501: Sign in first.', 'nobody signed out calls them');
select is(
  (select count(*)::integer from fx_calls c
   where gx_test.outcome('office', pg_temp.call(c.sql), 'select 1') like 'ok%'
     and gx_test.outcome('owner', pg_temp.call(c.sql), 'select 1') like 'ok%'),
  9, 'owner and office call every one of them');

-- ---------------------------------------------------------------- inbox

select gx_test.act_as('owner');
create temp table fx_inbox as
select public.crm_permit_inbox('a1000000-0000-4000-8000-000000000000', 'inbox', 'hot', null, 25, 0) as hot,
  public.crm_permit_inbox('a1000000-0000-4000-8000-000000000000', 'inbox', 'warm', 'gx-test', 1, 0) as warm;
select gx_test.act_as(null);
select is((select array_agg(n order by n) from fx_inbox, jsonb_array_elements_text(jsonb_path_query_array(hot,
    '$.items[*].permit_number')) n), '{T-1,T-4}',
  'the hot tab lists the company''s hot permits of its cities');
select is((select i - 'permit_id' - 'reasons' from fx_inbox, jsonb_array_elements(hot -> 'items') i
    where i ->> 'permit_number' = 'T-1'),
  jsonb_build_object('state', 'inbox', 'tier', 'hot', 'score', 9, 'lead_id', null, 'address', '1 Elm St',
    'permit_number', 'T-1', 'city', 'Testville', 'source_id', 'gx-test', 'issued_on', current_date - 2,
    'stage', 'build', 'value_cents', 90000000, 'units', null, 'zone_code', null,
    'work_description', 'New wood frame house', 'builder_business', 'NORTHSHORE  BUILD GROUP',
    'rebuild_issued', false, 'source_url', null, 'attribution', 'Test licence notice.'),
  'an inbox permit carries every field the card shows');
select is((select warm from fx_inbox), jsonb_build_object('total', 1, 'items',
    jsonb_build_array((select warm -> 'items' -> 0 from fx_inbox))),
  'a tab counts all its permits and pages by the limit');

select is(gx_test.outcome('owner', pg_temp.call('select public.crm_permit_inbox(:a, ''inbox'', null, null, 25, 0)'),
  'select 1'), '22023: Choose hot, warm or cold permits.', 'the inbox needs its tier');
select is(gx_test.outcome('owner', pg_temp.call('select public.crm_permit_inbox(:a, ''saved'', ''hot'', null, 25, 0)'),
  'select 1'), '22023: Saved and dismissed permits are listed without a tier.', 'saved permits have no tier');
select is(gx_test.outcome('owner', pg_temp.call('select public.crm_permit_inbox(:a, ''inbox'', ''hot'', null, 500, 0)'),
  'select 1'), '22023: A page holds 1 to 100 permits.', 'a page is at most 100 permits');

-- ---------------------------------------------------------------- save as lead

select gx_test.act_as('office');
create temp table fx_saved as
select public.crm_save_permit_as_lead('a1000000-0000-4000-8000-000000000000', (select id from fx where name = 'T-1'),
  null, true) as first;
select gx_test.act_as(null);
select results_eq($$select l.name, l.status, l.source, c.name, l.est_value_cents, l.permit_snapshot ->> 'permit_number',
    l.permit_snapshot ->> 'builder_business', tp.state, e.state, (select count(*)::integer from public.lead_activities a
      where a.lead_id = l.id)
    from fx_saved f join public.leads l on l.id = (f.first ->> 'lead_id')::uuid
    join public.customers c on c.id = l.customer_id
    join public.tenant_permits tp on tp.lead_id = l.id
    left join public.lead_enrichments e on e.lead_id = l.id$$,
  $$values ('1 Elm St'::text, 'new'::text, 'permit'::text, 'Northshore Build Group'::text, 90000000::bigint, 'T-1'::text,
    'NORTHSHORE BUILD GROUP'::text, 'saved'::text, 'queued'::text, 1)$$,
  'saving makes the lead with its permit copy, links the customer of the same name, marks it saved, notes it and queues the contact search');
select is(gx_test.outcome('office', pg_temp.call('select public.crm_save_permit_as_lead(:a, (select id from fx where name = ''T-1''), null, true) - ''customer_id'''),
    'select count(*) from public.leads where permit_snapshot ->> ''permit_number'' = ''T-1'''),
  'ok 1', 'saving it again makes no second lead');
select gx_test.act_as('office');
select is(public.crm_save_permit_as_lead('a1000000-0000-4000-8000-000000000000', (select id from fx where name = 'T-1'),
    null, true) ->> 'created', 'false', 'and answers created false');
select gx_test.act_as(null);

create temp table fx_refusals (why text, sql text, expected text);
insert into fx_refusals values
  ('a permit of another company''s inbox',
    'select public.crm_save_permit_as_lead(:a, (select id from fx where name = ''b permit''), null, false)',
    'P0002: This permit is not in this company''s lead inbox.'),
  ('another company''s customer',
    'select public.crm_save_permit_as_lead(:a, (select id from fx where name = ''T-4''), ''b5000000-0000-4000-8000-000000000002'', false)',
    'P0002: This customer is not in this company.'),
  ('a customer made from an owner-builder',
    'select public.crm_save_permit_as_lead(:a, (select id from fx where name = ''T-2''), null, true)',
    '22023: The permit names no builder business, so no customer can be made from it.'),
  ('a customer chosen and asked for',
    'select public.crm_save_permit_as_lead(:a, (select id from fx where name = ''T-2''), ''a5000000-0000-4000-8000-000000000001'', true)',
    '22023: Choose a customer or ask for a new one, not both.'),
  ('dismissing a saved permit', 'select public.crm_dismiss_permit(:a, (select id from fx where name = ''T-1''), false)',
    '22023: This permit is already a lead; open the lead instead.'),
  ('an unknown city', 'select public.crm_save_lead_profile(:a, ''{"cities": ["atlantis"]}'')',
    '22023: There is no permit feed "atlantis": choose the cities from the list.'),
  ('no city', 'select public.crm_save_lead_profile(:a, ''{"cities": []}'')', '22023: Choose at least one city.'),
  ('a word that is not a keyword', 'select public.crm_lead_profile_preview(:a, ''{"include_keywords": {"x": 2}, "exclude_keywords": []}'')',
    '22023: Words that add points: “x”: 2–40 letters, digits, spaces or - / '' only.'),
  ('points over 10', 'select public.crm_lead_profile_preview(:a, ''{"include_keywords": {"wood frame": 11}, "exclude_keywords": []}'')',
    '22023: Words that add points: points 1 to 10.'),
  ('warm as high as hot', 'select public.crm_save_lead_profile(:a, ''{"hot_at": 4, "warm_at": 4}'')',
    '22023: Hot and warm: whole numbers, 1 ≤ warm < hot ≤ 50.'),
  ('a reply-to without a domain', 'select public.crm_save_lead_profile(:a, ''{"reply_to": "office@alder"}'')',
    '22023: Reply-to: a full email address.'),
  ('a template with another field', 'select public.crm_save_email_template(:a, null, ''Hi'', ''Hello {first_name}'', ''Body'', true)',
    '22023: Unknown field {first_name}. Use {builder} {contact} {address} {permit_number} {my_name} {my_company}.'),
  ('another company''s template',
    'select public.crm_save_email_template(:a, (select id from public.email_templates where tenant_id = :b limit 1), ''N'', ''S'', ''B'', true)',
    'P0002: This template is not in this company.');
grant select on fx_refusals to authenticated;
-- Birchwood's template is looked up as its owner sees it.
select is(
  (select string_agg(r.why, ', ') from fx_refusals r
   where gx_test.outcome(case when r.why = 'another company''s template' then 'multi' else 'owner' end,
     pg_temp.call(r.sql), 'select 1') <> r.expected),
  null, 'each refusal answers its code and sentence');

-- ---------------------------------------------------------------- dismiss

select is(gx_test.outcome('owner', pg_temp.call('select public.crm_dismiss_permit(:a, (select id from fx where name = ''T-4''), false)'),
    $$select state from public.tenant_permits where permit_id = (select id from fx where name = 'T-4')$$),
  'ok dismissed', 'dismissing moves the permit out of the inbox');
select gx_test.act_as('owner');
select public.crm_dismiss_permit('a1000000-0000-4000-8000-000000000000', (select id from fx where name = 'T-4'), false);
select public.crm_dismiss_permit('a1000000-0000-4000-8000-000000000000', (select id from fx where name = 'T-4'), true);
select gx_test.act_as(null);
select is((select state from public.tenant_permits where permit_id = (select id from fx where name = 'T-4')), 'inbox',
  'Undo puts it back in the inbox');

-- ---------------------------------------------------------------- profile

select is(gx_test.outcome('owner', pg_temp.call('select public.crm_lead_profile_preview(:a, ''{"preset": "roofing"}'')::text'),
    $$select count(*) || ' ' || max(tier) from public.tenant_permits tp join fx on fx.id = tp.permit_id
      where tp.tenant_id = 'a1000000-0000-4000-8000-000000000000' and tp.tier = 'hot'$$),
  'ok 2 hot', 'the preview changes nothing');
select gx_test.act_as('owner');
select is(public.crm_lead_profile_preview('a1000000-0000-4000-8000-000000000000',
    '{"include_keywords": {"wood frame": 5, "laneway": 4}, "exclude_keywords": [], "hot_at": 9, "warm_at": 5}'),
  '{"days": 60, "hot": 1, "warm": 1, "cold": 2, "hidden": 0}', 'the preview counts the last 60 days by the changed profile');
select is(public.crm_save_lead_profile('a1000000-0000-4000-8000-000000000000', '{"preset": "roofing"}'),
  '{"inbox": {"hot": 1, "warm": 0, "cold": 2}}', 'saving re-scores the last 60 days and answers the inbox''s counts');
select gx_test.act_as(null);
select results_eq($$select preset, hot_at, warm_at, include_keywords ? 're-roof'
    from public.lead_profiles where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$,
  $$values ('roofing'::text, 7, 4, true)$$, 'a preset brings its own words and thresholds');
select is((select tier from public.tenant_permits where permit_id = (select id from fx where name = 'T-4')), 'hot',
  'a permit older than 60 days keeps its score');
select gx_test.act_as('owner');
create temp table fx_after as
select i from jsonb_array_elements(public.crm_permit_inbox('a1000000-0000-4000-8000-000000000000', 'inbox', 'hot', null, 25,
    0) -> 'items') i
union all
select i from jsonb_array_elements(public.crm_permit_inbox('a1000000-0000-4000-8000-000000000000', 'inbox', 'cold', null, 25,
    0) -> 'items') i;
select gx_test.act_as(null);
select is((select i -> 'reasons' from fx_after where i ->> 'permit_number' = 'T-4'),
  (select i -> 'reasons' from fx_inbox, jsonb_array_elements(hot -> 'items') i where i ->> 'permit_number' = 'T-4'),
  'and the reasons of the profile it was scored with, not of the new one');
select is((select string_agg(i ->> 'permit_number', ', ') from fx_after
    where (i ->> 'score')::integer <> (select sum((r ->> 'points')::integer) from jsonb_array_elements(i -> 'reasons') r)),
  null, 'every listed permit''s reasons add up to its score');

-- The first save of a company makes its starter templates.
delete from public.lead_profiles where tenant_id = 'b1000000-0000-4000-8000-000000000000';
delete from public.email_templates where tenant_id = 'b1000000-0000-4000-8000-000000000000';
select gx_test.act_as('owner.b');
select public.crm_save_lead_profile('b1000000-0000-4000-8000-000000000000', '{"preset": "custom", "cities": ["gx-test"]}');
select gx_test.act_as(null);
select results_eq($$select count(*)::integer, count(*) filter (where app.email_template_unknown_field(subject) is null
      and app.email_template_unknown_field(body) is null)::integer
    from public.email_templates where tenant_id = 'b1000000-0000-4000-8000-000000000000'$$,
  $$values (3, 3)$$, 'the first save makes starter templates that use only the allowed fields');
select is((select preset from public.lead_profiles where tenant_id = 'b1000000-0000-4000-8000-000000000000'), 'custom',
  'a first save stores the preset chosen');

-- ---------------------------------------------------------------- rows and counts

-- The company's rows go with their permit or their company.
delete from public.permits where source_id = 'gx-test' and external_id = 'B-1';
insert into public.tenants (id, name) values ('c9000000-0000-4000-8000-000000000000', 'Gone Test Co');
insert into public.tenant_permits (tenant_id, permit_id, tier) values
  ('c9000000-0000-4000-8000-000000000000', (select id from fx where name = 'T-2'), 'cold');
delete from public.tenants where id = 'c9000000-0000-4000-8000-000000000000';
select is((select count(*)::integer from public.tenant_permits
    where permit_id = (select id from fx where name = 'b permit') or tenant_id = 'c9000000-0000-4000-8000-000000000000'),
  0, 'deleting a permit or a company deletes its rows');
-- Every insert, change of state and deletion above kept the counts the
-- inbox reads in step with the rows.
select is((
    select count(*)::integer from (
      (select tenant_id, state, tier, source_id, n from public.tenant_permit_counts where n <> 0
       except all
       select tenant_id, state, tier, source_id, count(*)::integer from public.tenant_permits group by 1, 2, 3, 4)
      union all
      (select tenant_id, state, tier, source_id, count(*)::integer from public.tenant_permits group by 1, 2, 3, 4
       except all
       select tenant_id, state, tier, source_id, n from public.tenant_permit_counts where n <> 0)) d),
  0, 'the kept counts match the rows');

-- ---------------------------------------------------------------- switch

select is(gx_test.outcome('office', pg_temp.call('select public.crm_set_auto_enrich(:a, false)'),
    $$select auto_enrich::text from public.crm_settings where tenant_id = 'a1000000-0000-4000-8000-000000000000'$$),
  'ok false', 'the office turns automatic contact search off');

select * from finish();
rollback;
