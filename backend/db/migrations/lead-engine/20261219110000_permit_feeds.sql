-- What the lead engine needs beside the permit tables: how each city feed is
-- published and read, a record of every scan, the published data kept in a
-- form that scoring can match words against, and the trade presets.

-- ---------------------------------------------------------------- feeds

-- `format` names the reader (one per published form, not per city);
-- `field_map` names the columns of a layer whose reader serves many cities;
-- `page_url` is the permit's page on the city's site, with {permit_number}.
-- `failing_since` is the first failed scan since the last good one: a feed
-- read for the first time has no good scan to count from.
alter table public.permit_sources
  add column format text not null default 'ods_json',
  add column field_map jsonb not null default '{}',
  add column page_url text,
  add column notes text,
  add column last_scan_at timestamptz,
  add column failing_since timestamptz,
  add column created_at timestamptz not null default now(),
  add constraint chk_permit_sources_format check (format in ('ods_json', 'ods_csv', 'toronto_csv', 'arcgis_json')),
  add constraint chk_permit_sources_field_map check (jsonb_typeof(field_map) = 'object'),
  add constraint chk_permit_sources_page_url check (page_url ~ '^https?://' and char_length(page_url) <= 500),
  add constraint chk_permit_sources_feed_url check (feed_url ~ '^https?://' and char_length(feed_url) <= 2000),
  add constraint chk_permit_sources_notes check (char_length(notes) <= 2000);

-- The text that words are matched against: the description, the type of
-- work and the use, in lower case, every run of other characters one space,
-- with a space at both ends so that " wood frame " finds whole words only.
create function app.permit_match_text(p_parts text[]) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select ' ' || btrim(regexp_replace(lower(coalesce(array_to_string(p_parts, ' '), '')), '[^a-z0-9''/-]+', ' ', 'g')) || ' '
$$;

-- An address as one key, so that a rebuild permit finds the demolition of
-- the same lot however the city spelled it.
create function app.permit_address_key(p_address text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select btrim(regexp_replace(lower(coalesce(p_address, '')), '[^a-z0-9]+', ' ', 'g'))
$$;

revoke execute on function app.permit_match_text(text[]), app.permit_address_key(text) from public;
grant execute on function app.permit_match_text(text[]), app.permit_address_key(text) to service_role;

-- `published` is the hash of what the city published, so that a scan tells
-- an unchanged permit from a changed one without comparing every field.
alter table public.permits
  add column applied_on date,
  add column property_use text,
  add column match_text text not null default ' ',
  add column address_key text not null default '',
  add column published text,
  add constraint chk_permits_permit_number check (char_length(permit_number) between 1 and 100),
  add constraint chk_permits_address check (char_length(btrim(address)) between 1 and 300),
  add constraint chk_permits_work_description check (char_length(work_description) <= 4000),
  add constraint chk_permits_builder_business check (char_length(builder_business) <= 200),
  add constraint chk_permits_zone_code check (char_length(zone_code) <= 40),
  add constraint chk_permits_property_use check (char_length(property_use) <= 300),
  add constraint chk_permits_source_url check (source_url ~ '^https?://' and char_length(source_url) <= 1000);
create index idx_permits_address_key on public.permits (source_id, address_key);
create index idx_permits_source_id_issued_on_id on public.permits (issued_on desc, source_id, id);

-- One row per scan of a feed: what it read, what it added or changed, what
-- it skipped and why (the first 50 reasons), or why it could not read.
create table public.permit_scans (
  id uuid primary key default gen_random_uuid(),
  source_id text not null,
  started_at timestamptz not null,
  finished_at timestamptz not null default now(),
  ok boolean not null,
  rows_read integer not null default 0,
  rows_new integer not null default 0,
  rows_updated integer not null default 0,
  rows_skipped integer not null default 0,
  skipped jsonb not null default '[]',
  error text,
  constraint fk_permit_scans_source_id foreign key (source_id) references public.permit_sources (id) on delete cascade,
  constraint chk_permit_scans_counts check (rows_read >= 0 and rows_new >= 0 and rows_updated >= 0 and rows_skipped >= 0),
  constraint chk_permit_scans_skipped check (jsonb_typeof(skipped) = 'array'),
  constraint chk_permit_scans_error check (char_length(error) <= 1000),
  constraint chk_permit_scans_failed_with_reason check (ok or error is not null)
);
create index idx_permit_scans_source_id_started_at on public.permit_scans (source_id, started_at desc);
alter table public.permit_scans enable row level security;

-- ---------------------------------------------------------------- presets

-- What each trade looks for in a permit. A company's profile starts from one
-- and keeps its own copy of the words; the points for the permit's stage,
-- value and units always come from the preset the profile names.
--   stage_points: points per stage, with `rebuild` for a demolition whose
--     rebuild permit is issued;
--   value_points: [[cents, points], ...] highest first, the first the
--     declared value reaches;
--   unit_points: [[units, points], ...] the same for the number of units.
create table public.lead_presets (
  id text primary key,
  label text not null,
  include_keywords jsonb not null,
  exclude_keywords text[] not null,
  hot_at integer not null,
  warm_at integer not null,
  stage_points jsonb not null,
  value_points jsonb not null,
  unit_points jsonb not null,
  constraint chk_lead_presets_id check (id in ('framing', 'concrete', 'roofing', 'general', 'custom')),
  constraint chk_lead_presets_include_keywords check (app.keyword_points_fit(include_keywords)),
  constraint chk_lead_presets_exclude_keywords check (app.keywords_fit(exclude_keywords)),
  constraint chk_lead_presets_thresholds check (1 <= warm_at and warm_at < hot_at and hot_at <= 50),
  constraint chk_lead_presets_stage_points check (jsonb_typeof(stage_points) = 'object'),
  constraint chk_lead_presets_value_points check (jsonb_typeof(value_points) = 'array'),
  constraint chk_lead_presets_unit_points check (jsonb_typeof(unit_points) = 'array')
);
alter table public.lead_presets enable row level security;

insert into public.lead_presets (id, label, include_keywords, exclude_keywords, hot_at, warm_at, stage_points,
  value_points, unit_points) values
  -- A framer wants new wood-frame buildings: houses, laneways, multiplexes,
  -- townhouses and additions. Re-roofs and interior work have no framing.
  ('framing', 'Framing',
    '{"new building": 3, "new construction": 3, "new dwelling": 3, "single family": 2, "single detached": 2,
      "wood frame": 4, "wood-frame": 4, "laneway": 4, "laneway house": 1, "coach house": 3, "carriage house": 3,
      "duplex": 3, "triplex": 3, "fourplex": 4, "multiplex": 4, "townhouse": 4, "townhouses": 4, "rowhouse": 3,
      "addition": 3, "second storey": 3, "secondary suite": 1, "garage": 1, "apartment": 2, "mid-rise": 2,
      "six storey": 3, "4 storey": 2, "framing": 3}',
    '{re-roof,reroof,roofing only,interior alteration,interior alterations,tenant improvement,sign,signage,
      demolition only,pool,solar,sprinkler,plumbing only,electrical only,fire alarm,hvac,elevator}',
    8, 5, '{"build": 2, "rebuild": 2, "application": 1, "demolition": 0}',
    '[[150000000, 3], [60000000, 2], [25000000, 1]]', '[[4, 3], [2, 2]]'),
  -- Concrete: foundations and slabs of new buildings, parkades, retaining
  -- walls, towers; interior and roofing work needs none.
  ('concrete', 'Concrete',
    '{"new building": 3, "new construction": 3, "new dwelling": 2, "foundation": 4, "foundations": 4,
      "basement": 2, "underground parking": 5, "parkade": 5, "concrete": 4, "retaining wall": 4, "slab": 3,
      "high-rise": 4, "tower": 3, "mid-rise": 3, "apartment": 2, "townhouse": 2, "commercial building": 3,
      "warehouse": 3, "excavation": 3, "sidewalk": 1, "driveway": 1}',
    '{re-roof,reroof,interior alteration,interior alterations,tenant improvement,sign,signage,solar,
      sprinkler,plumbing only,electrical only,fire alarm,hvac,deck}',
    9, 5, '{"build": 2, "rebuild": 3, "application": 1, "demolition": 1}',
    '[[500000000, 4], [150000000, 3], [50000000, 2], [20000000, 1]]', '[[20, 3], [4, 2], [2, 1]]'),
  -- Roofing: new buildings and, above all, re-roofs, which the other trades
  -- leave out; interior work and signs need no roof.
  ('roofing', 'Roofing',
    '{"re-roof": 6, "reroof": 6, "roof replacement": 6, "new roof": 5, "roofing": 5, "roof": 3,
      "new building": 2, "new construction": 2, "new dwelling": 2, "single family": 1, "duplex": 1,
      "townhouse": 2, "addition": 2, "dormer": 3, "skylight": 2, "torch-on": 3, "membrane": 2, "shingle": 3,
      "solar": 1}',
    '{interior alteration,interior alterations,tenant improvement,sign,signage,sprinkler,plumbing only,
      electrical only,fire alarm,elevator,demolition only,pool}',
    7, 4, '{"build": 1, "rebuild": 1, "application": 0, "demolition": 0}',
    '[[100000000, 2], [30000000, 1]]', '[[6, 2], [2, 1]]'),
  -- A general contractor prices whole jobs: new buildings, big renovations,
  -- additions, commercial work, and development applications early.
  ('general', 'General contractor',
    '{"new building": 3, "new construction": 3, "new dwelling": 3, "renovation": 2, "alteration": 1,
      "addition": 2, "multiple dwelling": 3, "apartment": 3, "townhouse": 3, "duplex": 2, "fourplex": 3,
      "laneway": 2, "commercial": 2, "mixed use": 3, "rezoning": 2, "development permit": 2, "office": 1,
      "restaurant": 1, "retail": 1, "school": 2, "care facility": 2}',
    '{sign,signage,sprinkler only,plumbing only,electrical only,fire alarm,solar,pool,tree removal}',
    9, 5, '{"build": 2, "rebuild": 3, "application": 2, "demolition": 1}',
    '[[500000000, 5], [150000000, 4], [50000000, 3], [20000000, 2], [5000000, 1]]', '[[10, 3], [4, 2], [2, 1]]'),
  -- Custom: the company's own words; stage and value count a little.
  ('custom', 'Custom (my own words)', '{}', '{}', 7, 4,
    '{"build": 1, "rebuild": 1, "application": 0, "demolition": 0}', '[[100000000, 2], [30000000, 1]]', '[]');

-- ---------------------------------------------------------------- rights

revoke all on public.permit_scans, public.lead_presets from anon, authenticated;

-- ---------------------------------------------------------------- the feeds read

-- The cities' own exports. A feed's address here is the city's; the server's
-- settings may point it elsewhere (the local backend reads sample exports).
insert into public.permit_sources (id, city, applications, enabled, state, attribution, feed_url, format, field_map,
  page_url, notes) values
  ('vancouver', 'Vancouver', false, true, 'ok',
    'Contains information licensed under the Open Government Licence – Vancouver.',
    'https://opendata.vancouver.ca/api/explore/v2.1/catalog/datasets/issued-building-permits/exports/json?order_by=issuedate%20desc&limit=2000',
    'ods_json', '{}',
    'https://opendata.vancouver.ca/explore/dataset/issued-building-permits/table/?q=%22{permit_number}%22',
    'City of Vancouver open data portal, dataset "Issued building permits" (issued-building-permits), JSON export '
    'of the portal''s explore API; the same fields come as a CSV export separated by semicolons. Fields: '
    'permitnumber, permitnumbercreateddate, issuedate, permitelapseddays, projectvalue, typeofwork, address, '
    'projectdescription, permitcategory, applicant, applicantaddress, propertyuse, specificusecategory, '
    'buildingcontractor, buildingcontractoraddress, issueyear, geolocalarea, geom, yearmonth, geo_point_2d.'),
  ('surrey', 'Surrey', false, true, 'ok',
    'Contains information licensed under the Open Government Licence – City of Surrey.', null, 'arcgis_json',
    '{"permit_number": "FOLDER_NUMBER", "address": "ADDRESS", "issued_on": "ISSUE_DATE", "applied_on": "APPLICATION_DATE",
      "value": "CONSTRUCTION_VALUE", "units": "NEW_UNITS", "zone": "ZONING", "description": "WORK_DESCRIPTION",
      "type_of_work": "WORK_TYPE", "property_use": "BUILDING_TYPE", "builder": "CONTRACTOR", "status": "STATUS"}',
    null,
    'City of Surrey open data, building permits layer, read as the answer of an ArcGIS feature service query '
    '(f=json: features[].attributes, dates as milliseconds since 1970, exceededTransferLimit when rows were left '
    'out). The layer''s field names are in field_map; set the layer''s query address as this feed''s address '
    'before turning it on in production.'),
  ('surrey-applications', 'Surrey', true, true, 'ok',
    'Contains information licensed under the Open Government Licence – City of Surrey.', null, 'arcgis_json',
    '{"permit_number": "APPLICATION_NUMBER", "address": "ADDRESS", "applied_on": "SUBMITTED_DATE",
      "units": "PROPOSED_UNITS", "zone": "EXISTING_ZONE", "description": "DESCRIPTION", "type_of_work": "APPLICATION_TYPE",
      "builder": "APPLICANT", "status": "STATUS"}',
    null,
    'City of Surrey open data, development applications layer (rezoning, development permits, subdivisions), '
    'read as the answer of an ArcGIS feature service query (f=json). The layer''s field names are in field_map; '
    'set the layer''s query address as this feed''s address before turning it on in production.'),
  ('toronto', 'Toronto', false, false, 'off',
    'Contains information licensed under the Open Government Licence – Toronto.',
    null, 'toronto_csv', '{}',
    null,
    'City of Toronto open data, "Building Permits - Active Permits" as CSV. Fields: PERMIT_NUM, REVISION_NUM, '
    'PERMIT_TYPE, STRUCTURE_TYPE, WORK, STREET_NUM, STREET_NAME, STREET_TYPE, STREET_DIRECTION, POSTAL, GEO_ID, '
    'WARD_GRID, APPLICATION_DATE, ISSUED_DATE, COMPLETED_DATE, STATUS, DESCRIPTION, CURRENT_USE, PROPOSED_USE, '
    'DWELLING_UNITS_CREATED, DWELLING_UNITS_LOST, EST_CONST_COST, ASSEMBLY, INSTITUTIONAL, RESIDENTIAL, '
    'BUSINESS_AND_PERSONAL_SERVICES, MERCANTILE, INDUSTRIAL, INTERIOR_ALTERATIONS, DEMOLITION, BUILDER_NAME. '
    'Outside BC, so not scanned: set the CSV resource''s address before turning it on.');
