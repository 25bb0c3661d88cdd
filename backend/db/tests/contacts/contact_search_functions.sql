-- The contact search's functions: who may call them, the refusals the panel
-- turns into sentences, a search let in, counted and finished the way the
-- server's job does it, a found e-mail put on the lead with and without the
-- consent a published business address gives, wrong contacts hidden for the
-- company and then for everyone, the monthly cap and its new month, and the
-- Builders page's two reads.
begin;
\ir ../lib/personas.psql
\ir ../lib/outcome.psql

select plan(32);

-- Two leads of Alder (a permit's builder, and one with no builder at all),
-- one of an owner-builder, and a lead of Birchwood with the same builder.
insert into public.permit_sources (id, city, format, attribution) values ('gx-ct', 'Testville', 'ods_json', 'Test.');
insert into public.permits (id, source_id, external_id, permit_number, address, city, issued_on, builder_business)
values ('e1000000-0000-4000-8000-000000000001', 'gx-ct', 'C-1', 'C-1', '1 Quill St', 'Testville', current_date - 3,
    'QUILLFEATHER  FRAMING LTD'),
  ('e1000000-0000-4000-8000-000000000002', 'gx-ct', 'C-2', 'C-2', '2 Quill St', 'Otherville', current_date - 200,
    'Quillfeather Framing Ltd'),
  ('e1000000-0000-4000-8000-000000000003', 'gx-ct', 'C-3', 'C-3', '3 Quill St', 'Testville', current_date - 1,
    'owner/builder');
insert into public.tenant_permits (tenant_id, permit_id, tier, state)
values ('a1000000-0000-4000-8000-000000000000', 'e1000000-0000-4000-8000-000000000001', 'hot', 'saved'),
  ('a1000000-0000-4000-8000-000000000000', 'e1000000-0000-4000-8000-000000000002', 'warm', 'inbox'),
  ('a1000000-0000-4000-8000-000000000000', 'e1000000-0000-4000-8000-000000000003', 'warm', 'inbox');
insert into public.leads (id, tenant_id, name, status, permit_snapshot) values
  ('e2000000-0000-4000-8000-000000000001', 'a1000000-0000-4000-8000-000000000000', '1 Quill St', 'new',
    '{"builder_business": "QUILLFEATHER  FRAMING LTD", "permit_number": "C-1"}'),
  ('e2000000-0000-4000-8000-000000000002', 'a1000000-0000-4000-8000-000000000000', 'No builder', 'new', null),
  ('e2000000-0000-4000-8000-000000000003', 'a1000000-0000-4000-8000-000000000000', '3 Quill St', 'new',
    '{"builder_business": "owner/builder"}'),
  ('e2000000-0000-4000-8000-000000000004', 'a1000000-0000-4000-8000-000000000000', 'Other builder', 'new',
    '{"builder_business": "Tinderbox Homes Ltd"}'),
  ('e2000000-0000-4000-8000-000000000009', 'b1000000-0000-4000-8000-000000000000', 'Birch lead', 'new',
    '{"builder_business": "Quillfeather Framing Ltd"}');
insert into public.crm_settings (tenant_id, auto_enrich, enrichment_cap)
values ('a1000000-0000-4000-8000-000000000000', false, 50), ('b1000000-0000-4000-8000-000000000000', false, 50)
on conflict (tenant_id) do update set enrichment_cap = 50, auto_enrich = false;
delete from public.enrichment_usage where tenant_id in ('a1000000-0000-4000-8000-000000000000',
  'b1000000-0000-4000-8000-000000000000');
-- The demo's own searches wait for the server where no server ran the seed:
-- they are not this test's.
update public.lead_enrichments set state = 'not_found', finished_at = now() where state = 'queued';
-- A third company, only to report a contact.
insert into public.tenants (id, name) values ('c1000000-0000-4000-8000-000000000000', 'Probe Co');

create function pg_temp.call(p_sql text) returns text language sql as $$
  select replace(replace(replace(replace(p_sql, ':a', '''a1000000-0000-4000-8000-000000000000'''), ':b',
    '''b1000000-0000-4000-8000-000000000000'''), ':lead', '''e2000000-0000-4000-8000-000000000001'''), ':none',
    '''00000000-0000-4000-8000-000000000000''')
$$;

-- ---------------------------------------------------------------- who may call

create temp table fx_calls (fn text, sql text);
insert into fx_calls values
  ('crm_lead_enrichment', 'select public.crm_lead_enrichment(:a, :lead)'),
  ('crm_enrichment_usage', 'select public.crm_enrichment_usage(:a)'),
  ('crm_enrich_lead', 'select public.crm_enrich_lead(:a, :lead, null)'),
  ('crm_apply_enriched_contact', 'select public.crm_apply_enriched_contact(:a, :lead, :none)'),
  ('crm_report_wrong_contact', 'select public.crm_report_wrong_contact(:a, :none, ''not_working'')'),
  ('crm_builders', 'select public.crm_builders(:a, 200)'),
  ('crm_builder_contacts', 'select public.crm_builder_contacts(:a, ''{x}'')');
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
  (select string_agg(distinct gx_test.outcome('owner', pg_temp.call(c.sql), 'select 1'), ' | ')
   from fx_calls c where c.fn in ('crm_lead_enrichment', 'crm_enrich_lead')),
  'ok 1', 'the owner reads and searches a lead');
select is(gx_test.outcome('owner', pg_temp.call('select public.crm_lead_enrichment(:b,
    ''e2000000-0000-4000-8000-000000000009'')'), 'select 1'),
  '42501: Only the owner and office of the company can work its lead inbox and lead engine settings.',
  'the owner of one company does not read another company''s lead search');
select is(gx_test.outcome('office', pg_temp.call('select public.crm_lead_enrichment(:a,
    ''e2000000-0000-4000-8000-000000000009'')'), 'select 1'),
  'P0002: This lead is not in this company.', 'a lead of another company is not found under one''s own');

-- ---------------------------------------------------------------- refusals

create temp table fx_refusals (name text, sql text, expected text);
insert into fx_refusals values
  ('no builder', 'select public.crm_enrich_lead(:a, ''e2000000-0000-4000-8000-000000000002'', null)', 'type the builder'),
  -- The lead's builder is a person: the panel asks for the business name.
  ('owner-builder', 'select public.crm_enrich_lead(:a, ''e2000000-0000-4000-8000-000000000003'', null)',
    'type the builder'),
  ('typed person', 'select public.crm_enrich_lead(:a, :lead, ''John Smith'')', 'private person'),
  ('typed initial', 'select public.crm_enrich_lead(:a, :lead, ''J. Tremblay'')', 'private person'),
  ('one letter', 'select public.crm_enrich_lead(:a, :lead, ''Q'')', '2 to 200'),
  ('10,000 characters', 'select public.crm_enrich_lead(:a, :lead, repeat(''Framing '', 1250))', '2 to 200'),
  ('spaces only', 'select public.crm_enrich_lead(:a, ''e2000000-0000-4000-8000-000000000002'', ''   '')',
    'type the builder');
grant select on fx_refusals to anon, authenticated;
-- The panel looks for these words in this order, ignoring case.
select is(
  (select string_agg(r.name || ': ' || o.outcome, ' | ') from fx_refusals r,
     lateral (select gx_test.outcome('office', pg_temp.call(r.sql), 'select 1') as outcome) o
   where o.outcome not like '22023: %'
     or case when o.outcome ilike '%type the builder%' then 'type the builder'
          when o.outcome ilike '%private person%' then 'private person'
          when o.outcome ilike '%2 to 200%' then '2 to 200' end is distinct from r.expected),
  null, 'each refusal carries the words the panel recognises first');
select is(gx_test.outcome('office', pg_temp.call(
    'select public.crm_enrich_lead(:a, ''e2000000-0000-4000-8000-000000000003'', ''Tinderbox Homes Ltd'')'),
    'select state from public.lead_enrichments where lead_id = ''e2000000-0000-4000-8000-000000000003'''),
  'ok queued', 'an owner-builder''s lead is searched under the business name typed for it');

-- ---------------------------------------------------------------- a search, as the job does it

select gx_test.act_as('office');
create temp table fx_asked (first jsonb, again jsonb, running jsonb, usage jsonb);
insert into fx_asked (first) select public.crm_enrich_lead('a1000000-0000-4000-8000-000000000000',
  'e2000000-0000-4000-8000-000000000001', null);
update fx_asked set again = public.crm_enrich_lead('a1000000-0000-4000-8000-000000000000',
  'e2000000-0000-4000-8000-000000000001', null);
update fx_asked set running = public.crm_lead_enrichment('a1000000-0000-4000-8000-000000000000',
    'e2000000-0000-4000-8000-000000000001'),
  usage = public.crm_enrichment_usage('a1000000-0000-4000-8000-000000000000');
select gx_test.act_as(null);
select is((select first || again from fx_asked), '{"state": "queued"}',
  'a search starts queued, and asking again while it runs starts nothing more');
select is((select running - 'contacts' from fx_asked),
  jsonb_build_object('state', 'queued', 'builder_name', 'QUILLFEATHER FRAMING LTD', 'auto_filled', false,
    'contact_source', null, 'builder', null),
  'a running search shows the name searched and no builder yet');
select is((select usage from fx_asked), jsonb_build_object('used', 1, 'cap', 50, 'auto_enrich', false,
    'resets_on', (date_trunc('month', now() at time zone 'America/Vancouver') + interval '1 month')::date),
  'the search counts once in the company''s month');

select is((select array_agg(d ->> 'builder_name' order by d ->> 'builder_name')
    from app.contact_searches_due(now(), 10) d where d ->> 'lead_id' like 'e2000000%'),
  '{"QUILLFEATHER FRAMING LTD"}', 'the job takes the queued search');
select is(app.contact_search_finish('e2000000-0000-4000-8000-000000000001', now(), jsonb_build_object(
    'builder_name', 'Quillfeather Framing Ltd', 'ok', true, 'reasons', jsonb_build_array('The map place is off.'),
    'registry', jsonb_build_object('legal_status', 'historical', 'name', 'QUILLFEATHER FRAMING LTD.', 'id', 'BC1234567'),
    'website', 'https://quillfeather.example.test/', 'place_id', null,
    'contacts', jsonb_build_array(
      jsonb_build_object('channel', 'email', 'value', 'Office@Quillfeather.example.test', 'confidence', 'high',
        'source', 'website', 'evidence_url', 'https://quillfeather.example.test/contact-us', 'no_solicit_text', false,
        'domain_ok', true),
      jsonb_build_object('channel', 'email', 'value', 'office@quillfeather.example.test', 'confidence', 'low',
        'source', 'website', 'evidence_url', 'https://quillfeather.example.test/', 'no_solicit_text', false,
        'domain_ok', true),
      jsonb_build_object('channel', 'email', 'value', 'sales@quillfeather.example.test', 'confidence', 'medium',
        'source', 'website', 'evidence_url', 'https://quillfeather.example.test/about', 'no_solicit_text', true,
        'domain_ok', true),
      jsonb_build_object('channel', 'email', 'value', 'quill@listings.example.test', 'confidence', 'low',
        'source', 'ai_third_party', 'evidence_url', 'https://listings.example.test/q', 'no_solicit_text', false,
        'domain_ok', true),
      jsonb_build_object('channel', 'email', 'value', 'not an address', 'confidence', 'high', 'source', 'website'),
      jsonb_build_object('channel', 'fax', 'value', '6045550100', 'confidence', 'high', 'source', 'website'),
      jsonb_build_object('channel', 'phone', 'value', '+16045550123', 'confidence', 'high', 'source', 'website',
        'evidence_url', 'javascript:alert(1)', 'no_solicit_text', false, 'domain_ok', null)))),
  'found', 'a search with an e-mail and a phone is found');

select gx_test.act_as('office');
create temp table fx_found as
select public.crm_lead_enrichment('a1000000-0000-4000-8000-000000000000', 'e2000000-0000-4000-8000-000000000001') as e;
select gx_test.act_as(null);
select is((select e - 'contacts' from fx_found),
  jsonb_build_object('state', 'found', 'builder_name', 'QUILLFEATHER FRAMING LTD', 'auto_filled', false,
    'contact_source', null, 'builder', jsonb_build_object('display_name', 'Quillfeather Framing Ltd',
      'place_id', null, 'website', 'https://quillfeather.example.test/', 'legal_status', 'historical')),
  'the finished search shows the builder with the registry''s status');
select results_eq($$select c ->> 'channel', c ->> 'value', c ->> 'confidence', c ->> 'source', c ->> 'evidence_url',
    (c ->> 'consent_basis_ok')::boolean, (c ->> 'no_solicit_text')::boolean, (c ->> 'on_lead')::boolean
    from fx_found, jsonb_array_elements(e -> 'contacts') with ordinality x (c, n) order by n$$,
  $$values ('email', 'office@quillfeather.example.test', 'high', 'website', 'https://quillfeather.example.test/contact-us',
      true, false, false),
    ('email', 'sales@quillfeather.example.test', 'medium', 'website', 'https://quillfeather.example.test/about',
      false, true, false),
    ('email', 'quill@listings.example.test', 'low', 'ai_third_party', 'https://listings.example.test/q', false, false,
      false),
    ('phone', '+16045550123', 'high', 'website', null, false, false, false)$$,
  'each contact is kept once at its best confidence with its page; junk, unknown channels and unsafe links are dropped');

-- ---------------------------------------------------------------- putting one on the lead

create temp table fx_ids as
select c.value, c.id from public.builder_contacts c join public.builders b on b.id = c.builder_id
where b.name_key = 'quillfeather framing ltd';
grant select on fx_ids to authenticated;
create function pg_temp.contact(p_value text) returns uuid language sql as $$
  select id from fx_ids where value = p_value
$$;
create temp table fx_used (what text, answer jsonb);
grant all on fx_used to authenticated;
select gx_test.act_as('office');
insert into fx_used select 'third party', public.crm_apply_enriched_contact('a1000000-0000-4000-8000-000000000000',
  'e2000000-0000-4000-8000-000000000001', pg_temp.contact('quill@listings.example.test'));
insert into fx_used select 'no solicit', public.crm_apply_enriched_contact('a1000000-0000-4000-8000-000000000000',
  'e2000000-0000-4000-8000-000000000001', pg_temp.contact('sales@quillfeather.example.test'));
insert into fx_used select 'published', public.crm_apply_enriched_contact('a1000000-0000-4000-8000-000000000000',
  'e2000000-0000-4000-8000-000000000001', pg_temp.contact('office@quillfeather.example.test'));
insert into fx_used select 'phone', public.crm_apply_enriched_contact('a1000000-0000-4000-8000-000000000000',
  'e2000000-0000-4000-8000-000000000001', pg_temp.contact('+16045550123'));
select gx_test.act_as(null);
select is((select jsonb_object_agg(what, answer -> 'consent_recorded') from fx_used),
  '{"third party": false, "no solicit": false, "published": true, "phone": false}',
  'only an address published on the builder''s own site, without a no-solicit statement, records consent');
select results_eq($$select value_normalized, basis, evidence, recorded_by from public.contact_consents
    where tenant_id = 'a1000000-0000-4000-8000-000000000000' and value_normalized like '%quillfeather%'
       or value_normalized like '%listings.example.test'$$,
  $$values ('office@quillfeather.example.test'::text, 'published_business_contact'::text,
    'https://quillfeather.example.test/contact-us'::text, 'a0000000-0000-4000-8000-000000000002'::uuid)$$,
  'the consent keeps the page the address was found on and who used it; the others record none');
select results_eq($$select contact_email, contact_phone,
    (select count(*)::integer from public.lead_activities a where a.lead_id = l.id and a.kind = 'note')
    from public.leads l where id = 'e2000000-0000-4000-8000-000000000001'$$,
  $$values ('office@quillfeather.example.test'::text, '+16045550123'::text, 4)$$,
  'the last e-mail and the phone are on the lead, each use noted on its timeline');
select is(gx_test.outcome('office', pg_temp.call('select public.crm_apply_enriched_contact(:a,
    ''e2000000-0000-4000-8000-000000000004'', ''' || pg_temp.contact('+16045550123') || ''')'), 'select 1'),
  'P0002: This contact was not found by this lead''s search.',
  'a contact is put only on a lead whose search found it');

-- ---------------------------------------------------------------- the cap and the shared builder

update public.crm_settings set enrichment_cap = 1 where tenant_id = 'a1000000-0000-4000-8000-000000000000';
select is(gx_test.outcome('office', pg_temp.call('select public.crm_enrich_lead(:a,
    ''e2000000-0000-4000-8000-000000000002'', ''Tinderbox Framing Ltd'')'),
    'select state from public.lead_enrichments where lead_id = ''e2000000-0000-4000-8000-000000000002'''),
  'ok over_quota', 'past the month''s cap a new builder is not searched');
select is(gx_test.outcome('office', pg_temp.call('select public.crm_enrich_lead(:a, :lead, null)'),
    'select (select state from public.lead_enrichments where lead_id = ''e2000000-0000-4000-8000-000000000001'')
      || '' '' || (select sum(used) from public.enrichment_usage where tenant_id = ''a1000000-0000-4000-8000-000000000000'')'),
  'ok found 1', 'a builder found before is answered at once, even at the cap, and costs nothing');
select gx_test.act_as('owner.b');
create temp table fx_shared as
select public.crm_enrich_lead('b1000000-0000-4000-8000-000000000000', 'e2000000-0000-4000-8000-000000000009', null) as b;
select gx_test.act_as(null);
select is((select b ->> 'state' from fx_shared) || ' ' || coalesce((select sum(used) from public.enrichment_usage
    where tenant_id = 'b1000000-0000-4000-8000-000000000000')::text, '0'),
  'found 0', 'another company searching the same builder gets what was found without counting it');

-- Next month, in the company's own calendar, the count starts again.
insert into public.leads (id, tenant_id, name, status) values
  ('e2000000-0000-4000-8000-000000000005', 'a1000000-0000-4000-8000-000000000000', 'Next month', 'new');
insert into public.lead_enrichments (tenant_id, lead_id, state, builder_name, requested_by)
values ('a1000000-0000-4000-8000-000000000000', 'e2000000-0000-4000-8000-000000000005', 'queued', 'Tinderbox Decks Ltd',
  'a0000000-0000-4000-8000-000000000002');
select is(app.contact_search_admit('e2000000-0000-4000-8000-000000000005',
    (date_trunc('month', now() at time zone 'America/Vancouver') + interval '1 month 1 minute')
      at time zone 'America/Vancouver') ->> 'state', 'queued',
  'on the first of the next month the cap lets a search in again');
select is(app.contact_search_finish('e2000000-0000-4000-8000-000000000005', now(),
    '{"builder_name": "Tinderbox Decks Ltd", "ok": false, "reasons": ["The registry did not answer."]}'),
  'failed', 'a search that could not be done fails');
select is((select array_agg(used order by month) from public.enrichment_usage
    where tenant_id = 'a1000000-0000-4000-8000-000000000000'), '{1,0}',
  'and gives back the count it took in its own month');

-- ---------------------------------------------------------------- wrong contacts

select is(gx_test.outcome('office', pg_temp.call('select public.crm_report_wrong_contact(:a, '''
    || pg_temp.contact('+16045550123') || ''', ''bounced'')'), 'select 1'),
  '22023: Only an e-mail address can bounce.', 'a phone cannot bounce');
create temp table fx_wrong (a_report jsonb, a_after jsonb);
grant all on fx_wrong to authenticated;
select gx_test.act_as('office');
insert into fx_wrong (a_report) select public.crm_report_wrong_contact('a1000000-0000-4000-8000-000000000000',
  pg_temp.contact('+16045550123'), 'not_working');
update fx_wrong set a_after = public.crm_lead_enrichment('a1000000-0000-4000-8000-000000000000',
  'e2000000-0000-4000-8000-000000000001');
select gx_test.act_as('owner.b');
insert into fx_wrong (a_report) select public.crm_report_wrong_contact('b1000000-0000-4000-8000-000000000000',
  pg_temp.contact('+16045550123'), 'wrong_company');
update fx_wrong set a_after = public.crm_lead_enrichment('b1000000-0000-4000-8000-000000000000',
  'e2000000-0000-4000-8000-000000000009') where a_after is null;
select gx_test.act_as(null);
select is((select array_agg(a_report ->> 'hidden_for_everyone') from fx_wrong), '{false,false}',
  'the first companies'' reports hide the contact for themselves only');
select is((select array_agg((select count(*) from jsonb_array_elements(a_after -> 'contacts') c
    where c ->> 'channel' = 'phone')::integer) from fx_wrong), '{0,0}',
  'a company no longer sees a contact it reported');
-- A third company whose search found the same builder reports it too.
insert into public.memberships (tenant_id, user_id, role)
values ('c1000000-0000-4000-8000-000000000000', 'a0000000-0000-4000-8000-000000000001', 'owner');
insert into public.leads (id, tenant_id, name) values
  ('e2000000-0000-4000-8000-00000000000c', 'c1000000-0000-4000-8000-000000000000', 'C lead');
insert into public.lead_enrichments (tenant_id, lead_id, state, builder_name, builder_id)
select 'c1000000-0000-4000-8000-000000000000', 'e2000000-0000-4000-8000-00000000000c', 'found',
  'Quillfeather Framing Ltd', b.id from public.builders b where b.name_key = 'quillfeather framing ltd';
select is(gx_test.outcome('owner', 'select public.crm_report_wrong_contact(''c1000000-0000-4000-8000-000000000000'', '''
    || pg_temp.contact('+16045550123') || ''', ''not_working'')',
    'select hidden_at is not null from public.builder_contacts where id = ''' || pg_temp.contact('+16045550123') || ''''),
  'ok true', 'the third company''s report hides the contact for everyone');
select is(gx_test.outcome('office', pg_temp.call('select public.crm_report_wrong_contact(:a, '''
    || pg_temp.contact('sales@quillfeather.example.test') || ''', ''no reason'')'), 'select 1'),
  '22023: Say why the contact is wrong: not this company, does not work, or e-mail bounced.',
  'a report needs one of the reasons');

-- ---------------------------------------------------------------- builders

create function pg_temp.quill() returns jsonb language sql as $$
  select jsonb_build_object('email', jsonb_build_object('value', 'office@quillfeather.example.test', 'source', 'website'),
    'phone', null, 'website', 'https://quillfeather.example.test/', 'legal_status', 'historical')
$$;
select gx_test.act_as('office');
create temp table fx_builders as
select public.crm_builders('a1000000-0000-4000-8000-000000000000', 200) as list,
  public.crm_builder_contacts('a1000000-0000-4000-8000-000000000000',
    array['Quillfeather Framing Ltd', 'QUILLFEATHER  FRAMING LTD', 'Never Searched Ltd']) as contacts;
select gx_test.act_as(null);
select is((select i - 'last_permit_on' - 'last_contact_at' from fx_builders, jsonb_array_elements(list -> 'items') i
    where i ->> 'name' ilike 'quillfeather%'),
  jsonb_build_object('name', 'Quillfeather Framing Ltd', 'cities', jsonb_build_array('Otherville', 'Testville'),
    'permits_90d', 1, 'permits_12m', 2, 'open_leads', 1, 'won', 0, 'customer_id', null),
  'a builder is listed once under its usual spelling with its cities, permits and leads; owner-builders never');
select is((select contacts from fx_builders), jsonb_build_object('items', jsonb_build_object(
    'Quillfeather Framing Ltd', pg_temp.quill(), 'QUILLFEATHER  FRAMING LTD', pg_temp.quill())),
  'the contact map answers every spelling of a searched builder with its best visible contacts, and no unsearched one');
select is(gx_test.outcome('office', pg_temp.call('select public.crm_builders(:a, 0)'), 'select 1'),
  '22023: The builders list holds 1 to 200 builders.', 'the builders list is 1 to 200 long');

select * from finish();
rollback;
