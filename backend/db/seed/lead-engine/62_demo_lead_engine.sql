-- The demo lead engine: two more city feeds as a real office sees them (one
-- whose export has been failing for two days, one the engine does not scan
-- now), each company's lead profile saved as the settings page saves it, and
-- the contact search switches. The permits themselves come from scanning the
-- sample exports (the next seed step), never from typed rows.

select exists (select 1 from public.lead_profiles
  where tenant_id = 'a1000000-0000-4000-8000-000000000000') as demo_loaded \gset
\if :demo_loaded
\echo 'The demo lead engine is already loaded.'
\quit
\endif

begin;

insert into public.permit_sources (id, city, applications, enabled, state, attribution, format, field_map, notes,
  last_success_at, last_scan_at, failing_since, last_error)
values
  ('burnaby', 'Burnaby', false, true, 'delayed',
    'Contains information licensed under the Open Government Licence – City of Burnaby.', 'arcgis_json',
    '{"permit_number": "PERMIT_NO", "address": "ADDRESS", "issued_on": "ISSUED", "value": "VALUE",
      "description": "DESCRIPTION", "builder": "CONTRACTOR"}',
    'Demo feed: its export has answered 503 since the day before yesterday.',
    now() - interval '2 days 3 hours', now() - interval '6 hours', now() - interval '2 days',
    'The feed answered with status 503.'),
  ('coquitlam', 'Coquitlam', false, false, 'off',
    'Contains information licensed under the Open Government Licence – City of Coquitlam.', 'arcgis_json', '{}',
    'Demo feed: not scanned while the city moves its open data portal.', null, null, null, null)
on conflict (id) do nothing;

insert into public.crm_settings (tenant_id, auto_enrich, enrichment_cap) values
  ('a1000000-0000-4000-8000-000000000000', true, 50),
  ('b1000000-0000-4000-8000-000000000000', false, 50)
on conflict (tenant_id) do nothing;

-- Alder Ridge frames: its own words on top of the framing preset's.
select include_keywords || '{"coach house": 4, "rowhouse": 4, "6 storey": 3}' as alder_words,
  to_jsonb(exclude_keywords) || '["shoring"]'::jsonb as alder_hidden
from public.lead_presets where id = 'framing' \gset

-- Each profile is saved by its company's owner through the settings page's
-- function, so it has exactly the shape the page gives it.
set local role authenticated;
select set_config('request.jwt.claims',
  '{"sub": "a0000000-0000-4000-8000-000000000001", "role": "authenticated"}', true);
select public.crm_save_lead_profile('a1000000-0000-4000-8000-000000000000', jsonb_build_object(
  'preset', 'framing',
  'cities', jsonb_build_array('vancouver', 'surrey', 'surrey-applications', 'burnaby', 'coquitlam'),
  'min_value_cents', jsonb_build_object('vancouver', 40000000, 'surrey', 25000000),
  'sender_name', 'Olive Owner, Alder Ridge Builders', 'reply_to', 'office@alderridge.example.test',
  'signature', E'Olive Owner\nAlder Ridge Builders Ltd.\n604-555-0100',
  'mailing_address', E'Alder Ridge Builders Ltd.\n2240 Kingsway Avenue, Unit 4\nPort Coquitlam BC V3C 1T5'));
select public.crm_save_lead_profile('a1000000-0000-4000-8000-000000000000', jsonb_build_object(
  'cities', jsonb_build_array('vancouver', 'surrey', 'surrey-applications', 'burnaby', 'coquitlam'),
  'min_value_cents', jsonb_build_object('vancouver', 40000000, 'surrey', 25000000),
  'include_keywords', :'alder_words'::jsonb, 'exclude_keywords', :'alder_hidden'::jsonb,
  'hot_at', 8, 'warm_at', 5,
  'sender_name', 'Olive Owner, Alder Ridge Builders', 'reply_to', 'office@alderridge.example.test',
  'signature', E'Olive Owner\nAlder Ridge Builders Ltd.\n604-555-0100',
  'mailing_address', E'Alder Ridge Builders Ltd.\n2240 Kingsway Avenue, Unit 4\nPort Coquitlam BC V3C 1T5'));
-- Birchwood puts roofs on, in Vancouver only.
select set_config('request.jwt.claims',
  '{"sub": "b0000000-0000-4000-8000-000000000001", "role": "authenticated"}', true);
select public.crm_save_lead_profile('b1000000-0000-4000-8000-000000000000', jsonb_build_object(
  'preset', 'roofing', 'cities', jsonb_build_array('vancouver'), 'min_value_cents', '{}'::jsonb,
  'sender_name', 'Bea Birchwood', 'reply_to', 'bea@birchwood.example.test', 'signature', null,
  'mailing_address', E'Birchwood Contracting\n1880 Harvey Avenue\nKelowna BC V1Y 6G2'));
reset role;

commit;
