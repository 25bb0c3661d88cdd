-- Recording a feed's scan and scoring its permits: a table of permits ×
-- profiles with the tier, score and reasons each gets; one permit per feed
-- and number, a changed permit updated while a saved lead's copy stays; a
-- demolition that a rebuild permit follows; a feed that cannot be read keeps
-- its permits and is delayed after 24 hours; the scan times.
begin;
\ir ../lib/personas.psql

select plan(15);

insert into public.permit_sources (id, city, format) values ('gx-test', 'Testville', 'ods_json');

create function pg_temp.row(p_number text, p_stage text, p_address text, p_work text, p_value bigint,
  p_units integer default null, p_builder text default 'Pacific Crest Homes Ltd.') returns jsonb
language sql as $$
  select jsonb_build_object('external_id', p_number, 'permit_number', p_number, 'address', p_address,
    'issued_on', case when p_stage <> 'application' then (current_date - 3)::text end,
    'applied_on', case when p_stage = 'application' then (current_date - 5)::text end,
    'stage', p_stage, 'value_cents', p_value, 'units', p_units, 'work_description', p_work,
    'builder_business', p_builder, 'source_url', 'https://city.example.test/' || p_number)
$$;

select is(app.permit_scan_record('gx-test', now(), 7, jsonb_build_array(
    pg_temp.row('T-1', 'build', '1 Elm St', 'New 2 storey wood frame single family dwelling', 90000000, 1),
    pg_temp.row('T-2', 'build', '2 Elm St', 'Re-roof of the existing dwelling', 2000000),
    pg_temp.row('T-3', 'demolition', '12 Oak St', 'Demolition of the existing dwelling', 2500000),
    pg_temp.row('T-4', 'build', '12 OAK ST', 'New duplex with garages', 120000000, 2),
    pg_temp.row('T-5', 'application', '40 Pine Rd', 'Rezoning to allow 12 townhouse units', null, 12, ''),
    pg_temp.row('T-1', 'build', '1 Elm St', 'New 2 storey wood frame single family dwelling', 90000000, 1),
    jsonb_build_object('external_id', 'T-6', 'permit_number', 'T-6', 'address', '6 Elm St', 'issued_on', '2026-02-30',
      'stage', 'build')),
  '[{"row": 9, "reason": "no permit number"}]'::jsonb, null) - 'scored',
  '{"ok": true, "rows_read": 7, "new": 5, "updated": 0, "skipped": 2}'::jsonb,
  'a scan keeps one permit per number and counts the rows it skipped, the reader''s and its own');
select results_eq($$select skipped from public.permit_scans where source_id = 'gx-test'$$,
  $$values ('[{"row": 9, "reason": "no permit number"}, {"row": 7, "reason": "no readable date"}]'::jsonb)$$,
  'the scan''s record says why each row was skipped');
select ok((select rebuild_issued from public.permits where source_id = 'gx-test' and external_id = 'T-3'),
  'a demolition with a building permit at the same lot, however spelled, is a rebuild');

-- ---------------------------------------------------------------- the scores

create temp table fx_profiles (name text, profile jsonb);
insert into fx_profiles values
  ('framer', '{"tenant_id": "a1000000-0000-4000-8000-000000000000", "preset": "framing", "cities": ["gx-test"],
    "min_value_cents": {}, "include_keywords": {"wood frame": 4, "duplex": 3, "townhouse": 4},
    "exclude_keywords": ["re-roof"], "hot_at": 8, "warm_at": 5}'),
  ('roofer', '{"tenant_id": "b1000000-0000-4000-8000-000000000000", "preset": "roofing", "cities": ["gx-test"],
    "min_value_cents": {"gx-test": 50000000}, "include_keywords": {"re-roof": 6}, "exclude_keywords": [],
    "hot_at": 7, "warm_at": 4}'),
  ('elsewhere', '{"tenant_id": "c1000000-0000-4000-8000-000000000000", "preset": "general", "cities": ["vancouver"],
    "min_value_cents": {}, "include_keywords": {}, "exclude_keywords": [], "hot_at": 7, "warm_at": 4}');

create temp view fx_scores as
select f.name, p.external_id, s.tier, s.score, s.reasons
from fx_profiles f
cross join lateral app.permit_scores(jsonb_build_array(f.profile),
  array(select id from public.permits where source_id = 'gx-test')) s
join public.permits p on p.id = s.permit_id;

select results_eq($$select external_id, tier, score, reasons from fx_scores where name = 'framer' order by 1$$,
  $$values
    ('T-1', 'hot', 8, '[{"label": "Building permit", "points": 2}, {"label": "Declared value $600,000 or more", "points": 2},
      {"label": "“wood frame”", "points": 4}]'::jsonb),
    ('T-2', 'hidden', 2, '[{"label": "Hidden by the word “re-roof”", "points": 0}, {"label": "Building permit", "points": 2}]'),
    ('T-3', 'cold', 2, '[{"label": "Demolition with a rebuild permit issued", "points": 2}]'),
    ('T-4', 'hot', 9, '[{"label": "Building permit", "points": 2}, {"label": "Declared value $600,000 or more", "points": 2},
      {"label": "2 units or more", "points": 2}, {"label": "“duplex”", "points": 3}]'),
    ('T-5', 'hot', 8, '[{"label": "Development application", "points": 1}, {"label": "4 units or more", "points": 3},
      {"label": "“townhouse”", "points": 4}]')$$,
  'a framer: stage, value and units by the preset, its words, a hiding word, a demolition that is a rebuild');
select results_eq($$select external_id, tier, score, reasons from fx_scores where name = 'roofer' order by 1$$,
  $$values
    ('T-1', 'cold', 2, '[{"label": "Building permit", "points": 1}, {"label": "Declared value $300,000 or more", "points": 1}]'::jsonb),
    ('T-2', 'hidden', 7, '[{"label": "Under your minimum value for this city", "points": 0},
      {"label": "Building permit", "points": 1}, {"label": "“re-roof”", "points": 6}]'),
    ('T-3', 'hidden', 1, '[{"label": "Under your minimum value for this city", "points": 0},
      {"label": "Demolition with a rebuild permit issued", "points": 1}]'),
    ('T-4', 'warm', 4, '[{"label": "Building permit", "points": 1}, {"label": "Declared value $1,000,000 or more", "points": 2},
      {"label": "2 units or more", "points": 1}]'),
    ('T-5', 'cold', 2, '[{"label": "Development application", "points": 0}, {"label": "6 units or more", "points": 2}]')$$,
  'a roofer: its minimum hides small jobs, a permit without a declared value stays, its own words only');
select is((select count(*)::integer from fx_scores where name = 'elsewhere'), 0,
  'a profile scores only the permits of the feeds it lists');
-- The scan's scorer works out tiers and scores without the reasons, for one
-- company or many at once; it must agree with the scoring above, for words
-- of the presets (kept with each permit, and found again when a preset's
-- words change) and words of a company's own.
update public.lead_presets set include_keywords = include_keywords || '{"existing": 1}' where id = 'custom';
insert into fx_profiles values
  ('own words', '{"tenant_id": "b1000000-0000-4000-8000-000000000000", "preset": "custom", "cities": ["gx-test"],
    "min_value_cents": {}, "include_keywords": {"existing": 2, "single family": 3, "allow 12": 2, "dwelling": 1},
    "exclude_keywords": ["garages"], "hot_at": 5, "warm_at": 2}');
select is((
    select count(*)::integer from (
      (select (f.profile ->> 'tenant_id')::uuid, s.permit_id, s.tier, s.score from fx_profiles f
       cross join lateral app.permit_scores(jsonb_build_array(f.profile),
         array(select id from public.permits where source_id = 'gx-test')) s
       except all
       select t.tenant_id, t.permit_id, t.tier, t.score
       from app.permit_tiers((select jsonb_agg(profile) from fx_profiles),
         array(select id from public.permits where source_id = 'gx-test')) t)
      union all
      (select t.tenant_id, t.permit_id, t.tier, t.score from fx_profiles f
       cross join lateral app.permit_tiers(jsonb_build_array(f.profile),
         array(select id from public.permits where source_id = 'gx-test')) t
       except all
       select (f.profile ->> 'tenant_id')::uuid, s.permit_id, s.tier, s.score from fx_profiles f
       cross join lateral app.permit_scores(jsonb_build_array(f.profile),
         array(select id from public.permits where source_id = 'gx-test')) s)
      union all
      (select t.tenant_id, t.permit_id, t.tier, t.score
       from app.permit_tiers((select jsonb_agg(profile) from fx_profiles), null, current_date - 30) t
       where t.source_id = 'gx-test'
       except all
       select (f.profile ->> 'tenant_id')::uuid, s.permit_id, s.tier, s.score from fx_profiles f
       cross join lateral app.permit_scores(jsonb_build_array(f.profile),
         array(select id from public.permits where source_id = 'gx-test')) s)) d),
  0, 'the scan''s scorer gives every company the tier and score of its profile');

-- ---------------------------------------------------------------- a second scan

-- Alder Ridge watches the test feed; one permit becomes its lead.
update public.lead_profiles set cities = '{gx-test}', include_keywords = '{"wood frame": 4}', exclude_keywords = '{}',
  preset = 'framing', hot_at = 8, warm_at = 5, min_value_cents = '{}'
where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select app.score_permits(array['a1000000-0000-4000-8000-000000000000'::uuid],
  array(select id from public.permits where source_id = 'gx-test'));
select id as t1 from public.permits where source_id = 'gx-test' and external_id = 'T-1' \gset
select gx_test.act_as('office');
select public.crm_save_permit_as_lead('a1000000-0000-4000-8000-000000000000', :'t1', null, true);
select gx_test.act_as(null);

select is(app.permit_scan_record('gx-test', now() + interval '6 hours', 2, jsonb_build_array(
    pg_temp.row('T-1', 'build', '1 Elm St', 'New 2 storey wood frame single family dwelling, revised', 95000000, 1),
    pg_temp.row('T-2', 'build', '2 Elm St', 'Re-roof of the existing dwelling', 2000000)), '[]', null) - 'scored',
  '{"ok": true, "rows_read": 2, "new": 0, "updated": 1, "skipped": 0}'::jsonb,
  'the next scan updates the permit whose published data changed and leaves the unchanged one');
select results_eq($$select p.value_cents, (l.permit_snapshot ->> 'value_cents')::bigint, tp.state
    from public.permits p join public.tenant_permits tp on tp.permit_id = p.id
    join public.leads l on l.id = tp.lead_id
    where p.source_id = 'gx-test' and p.external_id = 'T-1'$$,
  $$values (95000000::bigint, 90000000::bigint, 'saved'::text)$$,
  'the inbox shows the new data, the saved lead keeps its copy and the permit stays saved');

-- ---------------------------------------------------------------- a feed that fails

select is(app.permit_scan_record('gx-test', now() + interval '12 hours', 0, null, '[]', 'The feed answered with status 500.'),
  '{"ok": false, "error": "The feed answered with status 500."}'::jsonb, 'a failed read is recorded as failed');
select results_eq($$select state, (select count(*)::integer from public.permits where source_id = 'gx-test')
    from public.permit_sources where id = 'gx-test'$$,
  $$values ('ok'::text, 5)$$, 'a failed read keeps every permit and is not delayed within 24 hours of a good scan');
select app.permit_scan_record('gx-test', now() + interval '31 hours', 0, null, '[]', 'The feed did not answer in time.');
select is((select state from public.permit_sources where id = 'gx-test'), 'delayed',
  'a feed without a good scan for 24 hours is delayed');
select app.permit_scan_record('gx-test', now() + interval '32 hours', 0, '[]', '[]', null);
select is((select state from public.permit_sources where id = 'gx-test'), 'ok', 'a good scan ends the delay');

-- ---------------------------------------------------------------- schedule

select results_eq($$select app.permit_next_scan_at(t::timestamptz) from (values
    ('2026-07-01 05:59:00-07'), ('2026-07-01 06:00:00-07'), ('2026-07-01 18:30:00-07'), ('2026-01-15 12:00:00-08')) v (t)$$,
  $$values ('2026-07-01 06:00:00-07'::timestamptz), ('2026-07-01 12:00:00-07'), ('2026-07-02 06:00:00-07'),
    ('2026-01-15 18:00:00-08')$$,
  'scans run at 6 am, noon and 6 pm Pacific time, summer and winter');
select is(array(select id from app.permit_feeds_due(now() + interval '2 days') where id = 'gx-test'), '{gx-test}',
  'a feed not scanned since the last scan time is due');

select * from finish();
rollback;
