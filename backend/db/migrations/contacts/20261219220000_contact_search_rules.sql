-- The contact search's rules that both the page's functions and the
-- server's search job use: the key a builder is kept under, whether a name
-- is a business's or a private person's, a phone as the page shows it, the
-- month a search counts in, and the columns the search keeps beside the
-- tables of the first leads migration.

-- ---------------------------------------------------------------- columns

-- Who started a search (null: it started by itself when a permit was saved,
-- so it may put what it finds on the lead), the month it counted in (null
-- while not counted, or when it cost nothing), and when the job took it.
alter table public.lead_enrichments
  add column requested_by uuid,
  add column counted_month date,
  add column started_at timestamptz,
  add constraint fk_lead_enrichments_requested_by foreign key (requested_by) references auth.users (id)
    on delete set null,
  add constraint chk_lead_enrichments_counted_month check (extract(day from counted_month) = 1);
create index idx_lead_enrichments_builder_id on public.lead_enrichments (builder_id) where builder_id is not null;

-- What the registry says of the builder: its registered name and its
-- registration number, and why the last search could not do all its steps.
alter table public.builders
  add column registered_name text,
  add column registry_id text,
  add column last_error text,
  add constraint chk_builders_registered_name check (char_length(registered_name) between 1 and 300),
  add constraint chk_builders_registry_id check (registry_id ~ '^[A-Za-z0-9]{1,40}$'),
  add constraint chk_builders_website check (website ~ '^https?://' and char_length(website) <= 2000),
  add constraint chk_builders_place_id check (place_id ~ '^[A-Za-z0-9_-]+$' and char_length(place_id) between 10 and 300),
  add constraint chk_builders_last_error check (char_length(last_error) <= 1000);

create index idx_builder_contacts_builder_id on public.builder_contacts (builder_id);

-- ---------------------------------------------------------------- rules

-- A builder's name as one key: lower case, runs of spaces one space, ends
-- trimmed, so "NORTH SHORE  FRAMING LTD" and "North Shore Framing Ltd" are
-- one builder.
create function app.builder_name_key(p_name text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select lower(btrim(regexp_replace(coalesce(p_name, ''), '\s+', ' ', 'g')))
$$;

-- Whether a builder's name is a private person's rather than a business's:
-- the owner-builder markers, "Lastname, Firstname", an initial, or two or
-- three plain words starting with a common given name, and never a name
-- with a word that businesses use. Searching a person's name would find
-- someone's private contacts, which the search must not collect.
create function app.builder_looks_personal(p_name text) returns boolean
language plpgsql immutable parallel safe
set search_path = ''
as $$
declare
  v_key text := app.builder_name_key(p_name);
  v_words text[];
begin
  if v_key ~ '^(owner ?/ ?builder|owner[ -]builder|owner|homeowner|home owner|property owner|private|private owner|n/?a|none|unknown|self)$' then
    return true;
  end if;
  v_words := regexp_split_to_array(regexp_replace(v_key, '[.,&()]', ' ', 'g'), '\s+');
  v_words := array_remove(v_words, '');
  if v_words && array['ltd', 'limited', 'inc', 'incorporated', 'corp', 'corporation', 'co', 'company', 'llp', 'lp',
      'ulc', 'group', 'construction', 'constructions', 'contracting', 'contractor', 'contractors', 'builders', 'builder',
      'building', 'buildings', 'build', 'homes', 'home', 'housing', 'developments', 'development', 'developers',
      'framing', 'roofing', 'renovations', 'renovation', 'exteriors', 'interiors', 'residential', 'custom', 'living',
      'partners', 'properties', 'property', 'design', 'designs', 'engineering', 'consulting', 'consultants', 'services',
      'enterprises', 'industries', 'holdings', 'projects', 'concrete', 'carpentry', 'structures', 'homeworks', 'works',
      'infill', 'townhomes', 'multifamily', 'realty', 'investments', 'ventures', 'solutions', 'management', 'trades', 'restoration',
      'excavating', 'excavation', 'electric', 'plumbing', 'mechanical', 'demolition', 'masonry', 'drywall'] then
    return false;
  end if;
  if array_length(v_words, 1) is null or array_length(v_words, 1) > 4 then
    return false;
  end if;
  -- "Smith, John" and "J. Smith" or "John A. Smith".
  if v_key ~ '^[a-z''-]+, ?[a-z''-]+( [a-z]\.?)?$' or v_key ~ '(^| )[a-z]\.( |$)' then
    return true;
  end if;
  return array_length(v_words, 1) between 2 and 3
    and v_key ~ '^[a-z'' -]+$'
    and v_words[1] = any (array['aaron', 'adam', 'adrian', 'ahmed', 'alan', 'albert', 'alex', 'alexander', 'ali',
      'amanda', 'amit', 'amrit', 'andrew', 'angela', 'anna', 'anthony', 'arjun', 'barbara', 'ben', 'benjamin', 'bill',
      'bob', 'brad', 'brian', 'bruce', 'carla', 'carlos', 'carol', 'chris', 'christopher', 'colin', 'craig', 'dan',
      'daniel', 'darren', 'dave', 'david', 'dennis', 'derek', 'don', 'doug', 'ed', 'emily', 'emma', 'eric', 'frank',
      'gary', 'george', 'gord', 'gordon', 'graham', 'greg', 'gurpreet', 'harpreet', 'harry', 'ian', 'isabel', 'jack',
      'jacob', 'james', 'jamie', 'jane', 'jason', 'jeff', 'jennifer', 'jim', 'joe', 'john', 'jon', 'jordan', 'jose',
      'joseph', 'josh', 'kevin', 'kim', 'kyle', 'laura', 'lee', 'linda', 'lisa', 'luke', 'maria', 'mark', 'martin',
      'mary', 'matt', 'matthew', 'michael', 'mike', 'mohammed', 'nathan', 'nick', 'olivia', 'owen', 'patrick', 'paul',
      'peter', 'phil', 'raj', 'randy', 'ravi', 'richard', 'rick', 'rob', 'robert', 'ron', 'ryan', 'sam', 'sandeep',
      'sarah', 'scott', 'sean', 'simon', 'stephen', 'steve', 'steven', 'susan', 'terry', 'thomas', 'tim', 'todd', 'tom',
      'tony', 'trevor', 'victor', 'wayne', 'wei', 'william', 'xin', 'yan', 'zach']);
end
$$;

-- A phone number as the page shows it: an 11-digit number starting with 1
-- loses the 1, and 10 digits are 3-3-4 with hyphens; anything else as found.
create function app.phone_display(p_phone text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select case
    when d ~ '^1[0-9]{10}$' then substr(d, 2, 3) || '-' || substr(d, 5, 3) || '-' || substr(d, 8, 4)
    when d ~ '^[0-9]{10}$' then substr(d, 1, 3) || '-' || substr(d, 4, 3) || '-' || substr(d, 7, 4)
    else p_phone end
  from (select regexp_replace(coalesce(p_phone, ''), '[^0-9]', '', 'g') as d) x
$$;

-- The ten digits two phone numbers are compared by.
create function app.phone_digits(p_phone text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select regexp_replace(regexp_replace(coalesce(p_phone, ''), '[^0-9]', '', 'g'), '^1([0-9]{10})$', '\1')
$$;

-- The first day of the company's month at `p_at`, in its own time zone:
-- the quota starts again on the first of each month where the company is.
create function app.company_month(p_tenant_id uuid, p_at timestamptz) returns date
language sql stable security definer
set search_path = ''
as $$
  select date_trunc('month', (p_at at time zone coalesce(
    (select t.time_zone from public.tenants t where t.id = p_tenant_id), 'America/Vancouver')))::date
$$;

-- How many companies must report a contact wrong before it is hidden for
-- everyone.
create function app.wrong_reports_to_hide() returns integer
language sql immutable parallel safe
set search_path = ''
as $$
  select 3
$$;

-- Contacts of a builder that a company may see: not hidden for everyone and
-- not reported wrong by the company itself.
create function app.visible_builder_contacts(p_tenant_id uuid, p_builder_id uuid)
returns setof public.builder_contacts
language sql stable security definer
set search_path = ''
as $$
  select c.* from public.builder_contacts c
  where c.builder_id = p_builder_id and c.hidden_at is null
    and not exists (select 1 from public.contact_reports r where r.tenant_id = p_tenant_id and r.contact_id = c.id)
  order by case c.channel when 'email' then 0 else 1 end,
    case c.confidence when 'high' then 0 when 'medium' then 1 else 2 end, c.found_at desc, c.value
$$;

-- The state a builder's visible contacts give a search: both an e-mail and
-- a phone, one of them, or none.
create function app.builder_found_state(p_tenant_id uuid, p_builder_id uuid) returns text
language sql stable security definer
set search_path = ''
as $$
  select case
    when count(*) filter (where channel = 'email') > 0 and count(*) filter (where channel = 'phone') > 0 then 'found'
    when count(*) > 0 then 'partial'
    else 'not_found' end
  from app.visible_builder_contacts(p_tenant_id, p_builder_id)
$$;

revoke execute on function app.builder_name_key(text), app.builder_looks_personal(text), app.phone_display(text),
  app.phone_digits(text), app.company_month(uuid, timestamptz), app.wrong_reports_to_hide(),
  app.visible_builder_contacts(uuid, uuid), app.builder_found_state(uuid, uuid) from public;
grant execute on function app.builder_name_key(text), app.builder_looks_personal(text), app.phone_display(text),
  app.phone_digits(text), app.company_month(uuid, timestamptz), app.wrong_reports_to_hide(),
  app.visible_builder_contacts(uuid, uuid), app.builder_found_state(uuid, uuid) to authenticated, service_role;
