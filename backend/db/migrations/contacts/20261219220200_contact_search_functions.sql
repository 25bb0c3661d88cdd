-- The Contact search panel of the lead page and the Builders page: a lead's
-- search and what it found, this month's searches, starting a search,
-- putting a found contact on the lead (with the consent a published business
-- address gives), reporting one wrong, and the company's builders with their
-- contacts. Owners and office staff only, through the lead engine's check.

-- The builder a lead is searched under when nobody types one: the permit's
-- builder business, else the name searched before, else a business
-- customer's name.
create function app.lead_builder_name(p_lead_id uuid) returns text
language sql stable security definer
set search_path = ''
as $$
  select coalesce(
    nullif(case when app.builder_name_key(l.permit_snapshot ->> 'builder_business') <> 'owner/builder'
      then btrim(regexp_replace(l.permit_snapshot ->> 'builder_business', '\s+', ' ', 'g')) end, ''),
    e.builder_name,
    case when c.customer_type in ('general_contractor', 'developer') then c.name end)
  from public.leads l
  left join public.lead_enrichments e on e.lead_id = l.id
  left join public.customers c on c.tenant_id = l.tenant_id and c.id = l.customer_id
  where l.id = p_lead_id
$$;

revoke execute on function app.lead_builder_name(uuid) from public;
grant execute on function app.lead_builder_name(uuid) to authenticated, service_role;

-- ---------------------------------------------------------------- the lead's search

-- The lead's contact search: its state (null before any), the builder found,
-- the name searched, whether the search put a contact on the lead, and the
-- contacts the company may see, each saying whether it is on the lead.
create function public.crm_lead_enrichment(p_tenant_id uuid, p_lead_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_lead public.leads%rowtype;
  v_enrichment public.lead_enrichments%rowtype;
  v_builder public.builders%rowtype;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  select * into v_lead from public.leads where id = p_lead_id and tenant_id = p_tenant_id;
  if not found then
    raise exception 'This lead is not in this company.' using errcode = 'P0002';
  end if;
  select * into v_enrichment from public.lead_enrichments where lead_id = p_lead_id;
  -- A search still running shows no builder yet, not the last one's.
  if v_enrichment.state is distinct from 'queued' then
    select * into v_builder from public.builders where id = v_enrichment.builder_id;
  end if;
  return jsonb_build_object(
    'state', v_enrichment.state,
    'builder_name', coalesce(v_enrichment.builder_name, app.lead_builder_name(p_lead_id)),
    'auto_filled', coalesce(v_enrichment.auto_filled, false),
    'contact_source', v_enrichment.contact_source,
    'builder', case when v_builder.id is not null then jsonb_build_object(
      'display_name', v_builder.display_name, 'place_id', v_builder.place_id, 'website', v_builder.website,
      'legal_status', v_builder.legal_status) end,
    'contacts', coalesce((
      select jsonb_agg(jsonb_build_object(
        'id', c.id, 'channel', c.channel, 'value', c.value, 'confidence', c.confidence, 'source', c.source,
        'evidence_url', c.evidence_url, 'consent_basis_ok', c.consent_basis_ok,
        'no_solicit_text', c.no_solicit_text, 'domain_ok', c.domain_ok,
        'on_lead', case c.channel
          when 'email' then lower(coalesce(v_lead.contact_email, '')) = lower(c.value)
          else app.phone_digits(v_lead.contact_phone) = app.phone_digits(c.value) end))
      from app.visible_builder_contacts(p_tenant_id, v_builder.id) c), '[]'));
end
$$;

-- This month's searches in the company's own calendar, its cap (null for
-- none), the day the count starts again and the automatic search switch.
create function public.crm_enrichment_usage(p_tenant_id uuid) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_month date;
  v_settings public.crm_settings%rowtype;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  v_month := app.company_month(p_tenant_id, now());
  select * into v_settings from public.crm_settings where tenant_id = p_tenant_id;
  return jsonb_build_object(
    'used', coalesce((select u.used from public.enrichment_usage u where u.tenant_id = p_tenant_id and u.month = v_month), 0),
    'cap', case when v_settings.tenant_id is null then 50 else v_settings.enrichment_cap end,
    'resets_on', (v_month + interval '1 month')::date,
    'auto_enrich', coalesce(v_settings.auto_enrich, false));
end
$$;

-- Starts the lead's contact search under `p_builder_name`, or under the
-- lead's own builder when null. Refuses without a name to search, with a
-- name of the wrong length, and with a private person's name. A search
-- already running is not started twice. Answers the state: `queued` while
-- it runs, or at once `found`, `partial`, `not_found` (a builder found
-- before, which costs nothing), `over_quota` or `skipped`.
create function public.crm_enrich_lead(p_tenant_id uuid, p_lead_id uuid, p_builder_name text) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_typed text := nullif(btrim(regexp_replace(coalesce(p_builder_name, ''), '\s+', ' ', 'g')), '');
  v_name text;
  v_state text;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  perform 1 from public.leads where id = p_lead_id and tenant_id = p_tenant_id for update;
  if not found then
    raise exception 'This lead is not in this company.' using errcode = 'P0002';
  end if;
  v_name := coalesce(v_typed, app.lead_builder_name(p_lead_id));
  if v_name is null then
    raise exception 'Type the builder''s business name: this lead names no builder to search for.'
      using errcode = '22023';
  end if;
  if char_length(v_name) not between 2 and 200 then
    raise exception 'A business name to search for is 2 to 200 characters.' using errcode = '22023';
  end if;
  if app.builder_looks_personal(v_name) then
    if v_typed is null then
      raise exception 'The lead''s builder is a private person: type the builder''s business name to search for.'
        using errcode = '22023';
    end if;
    raise exception 'That is a private person''s name; contact search looks for business names only.'
      using errcode = '22023';
  end if;
  select e.state into v_state from public.lead_enrichments e where e.lead_id = p_lead_id;
  if v_state = 'queued' then
    return jsonb_build_object('state', 'queued');
  end if;
  insert into public.lead_enrichments as e (tenant_id, lead_id, state, builder_name, requested_by, requested_at)
  values (p_tenant_id, p_lead_id, 'queued', v_name, auth.uid(), now())
  on conflict (lead_id) do update
    set state = 'queued', builder_name = excluded.builder_name, builder_id = null, requested_by = excluded.requested_by,
      requested_at = excluded.requested_at, started_at = null, finished_at = null, counted_month = null,
      last_error = null, auto_filled = false;
  return jsonb_build_object('state', app.contact_search_admit(p_lead_id, now()) ->> 'state');
end
$$;

-- Puts a found contact on the lead: an e-mail as the lead's e-mail, a phone
-- (+1 and ten digits, as the lead form stores one) as its phone, with a note on the timeline. An
-- e-mail published on the builder's own website, without a statement
-- against unsolicited e-mail and at a domain that receives mail, may be
-- e-mailed as a published business contact: that consent is recorded with
-- the page it was found on. Answers `consent_recorded`.
create function public.crm_apply_enriched_contact(p_tenant_id uuid, p_lead_id uuid, p_contact_id uuid) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_builder uuid;
  v_contact public.builder_contacts%rowtype;
  v_member uuid;
  v_consent boolean := false;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  perform 1 from public.leads where id = p_lead_id and tenant_id = p_tenant_id for update;
  if not found then
    raise exception 'This lead is not in this company.' using errcode = 'P0002';
  end if;
  select e.builder_id into v_builder from public.lead_enrichments e where e.lead_id = p_lead_id and e.state <> 'queued';
  select * into v_contact from public.builder_contacts c where c.id = p_contact_id and c.builder_id = v_builder;
  if v_contact.id is null then
    raise exception 'This contact was not found by this lead''s search.' using errcode = 'P0002';
  end if;
  if not exists (select 1 from app.visible_builder_contacts(p_tenant_id, v_builder) c where c.id = p_contact_id) then
    raise exception 'This contact was reported as wrong, so it is not put on leads.' using errcode = '22023';
  end if;
  select m.id into v_member from public.memberships m
  where m.tenant_id = p_tenant_id and m.user_id = auth.uid() and m.status = 'active';

  if v_contact.channel = 'email' then
    update public.leads set contact_email = v_contact.value where id = p_lead_id;
    if v_contact.consent_basis_ok then
      v_consent := app.record_published_consent(p_tenant_id, v_contact.value, v_contact.evidence_url, auth.uid());
    end if;
  else
    update public.leads set contact_phone = v_contact.value where id = p_lead_id;
  end if;
  insert into public.lead_activities (tenant_id, lead_id, kind, body, by_member_id)
  values (p_tenant_id, p_lead_id, 'note', left('Put the ' || case v_contact.channel when 'email' then 'e-mail ' || v_contact.value
    else 'phone ' || app.phone_display(v_contact.value) end || ' from the contact search on the lead'
    || coalesce(' (found on ' || v_contact.evidence_url || ')', '') || '.', 4000), v_member);
  return jsonb_build_object('consent_recorded', v_consent);
end
$$;

-- Reports a found contact as wrong. It is hidden for the company at once,
-- and for every company once several have reported it. Answers
-- `hidden_for_everyone`.
create function public.crm_report_wrong_contact(p_tenant_id uuid, p_contact_id uuid, p_reason text) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_contact public.builder_contacts%rowtype;
  v_reports integer;
  v_hidden boolean;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  select * into v_contact from public.builder_contacts c
  where c.id = p_contact_id
    and exists (select 1 from public.lead_enrichments e where e.tenant_id = p_tenant_id and e.builder_id = c.builder_id)
  for update;
  if not found then
    raise exception 'This contact was not found by a search of this company.' using errcode = 'P0002';
  end if;
  if p_reason is null or p_reason not in ('wrong_company', 'not_working', 'bounced') then
    raise exception 'Say why the contact is wrong: not this company, does not work, or e-mail bounced.'
      using errcode = '22023';
  end if;
  if p_reason = 'bounced' and v_contact.channel <> 'email' then
    raise exception 'Only an e-mail address can bounce.' using errcode = '22023';
  end if;
  insert into public.contact_reports as r (tenant_id, contact_id, reason, reported_by)
  values (p_tenant_id, p_contact_id, p_reason, auth.uid())
  on conflict (tenant_id, contact_id) do update set reason = excluded.reason, reported_by = excluded.reported_by,
    at = now();
  select count(*) into v_reports from public.contact_reports r where r.contact_id = p_contact_id;
  update public.builder_contacts
  set wrong_reports = v_reports,
    hidden_at = case when v_reports >= app.wrong_reports_to_hide() then coalesce(hidden_at, now()) else hidden_at end
  where id = p_contact_id
  returning hidden_at is not null into v_hidden;
  return jsonb_build_object('hidden_for_everyone', v_hidden);
end
$$;

-- ---------------------------------------------------------------- builders

-- The builders of the permits in the company's lead inbox (any state), most
-- permits in twelve months first: the name as the permits spell it most,
-- the cities, the last permit's date, permits in 90 days and 12 months, the
-- company's open and won leads from them, its last call, text, e-mail or
-- visit on those leads, and the customer of the same name.
create function public.crm_builders(p_tenant_id uuid, p_limit integer) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_today date;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  if p_limit is null or p_limit not between 1 and 200 then
    raise exception 'The builders list holds 1 to 200 builders.' using errcode = '22023';
  end if;
  v_today := (now() at time zone coalesce((select t.time_zone from public.tenants t where t.id = p_tenant_id),
    'America/Vancouver'))::date;
  -- Permits are counted per builder as the permit writes it and per city
  -- first, so the name rules run once per spelling rather than per permit.
  return jsonb_build_object('items', coalesce((
    with raw as (
      select p.builder_business, p.city, count(*) as permits, max(d.day) as last_day,
        count(*) filter (where d.day > v_today - 90) as permits_90d,
        count(*) filter (where d.day > v_today - 365) as permits_12m
      from public.tenant_permits tp join public.permits p on p.id = tp.permit_id
      cross join lateral (select coalesce(p.issued_on, p.applied_on,
        (p.first_seen_at at time zone 'America/Vancouver')::date) as day) d
      where tp.tenant_id = p_tenant_id and p.builder_business is not null
      group by p.builder_business, p.city
    ),
    counted as (
      select btrim(regexp_replace(r.builder_business, '\s+', ' ', 'g')) as name, r.city, r.permits, r.last_day,
        r.permits_90d, r.permits_12m
      from raw r
    ),
    spellings as (
      select lower(c.name) as key, c.name, sum(c.permits) as permits
      from counted c group by c.name
    ),
    -- Kept apart so that the name rules below run once per builder, not
    -- pushed down to every spelling and city.
    per_builder as materialized (
      select lower(c.name) as key, max(c.last_day) as last_day, sum(c.permits_90d)::integer as permits_90d,
        sum(c.permits_12m)::integer as permits_12m, array_agg(distinct c.city order by c.city) as cities
      from counted c
      group by lower(c.name)
    ),
    grouped as (
      select b.* from per_builder b
      where char_length(b.key) between 2 and 200 and not app.builder_looks_personal(b.key)
      order by b.permits_12m desc, b.last_day desc nulls last, b.key
      limit p_limit
    ),
    spelled as (
      select distinct on (s.key) s.key, s.name from spellings s join grouped g on g.key = s.key
      order by s.key, s.permits desc, s.name = upper(s.name), s.name
    ),
    lead_builders as (
      select l.id, l.status, app.builder_name_key(coalesce(nullif(l.permit_snapshot ->> 'builder_business', ''), c.name)) as key
      from public.leads l left join public.customers c on c.tenant_id = l.tenant_id and c.id = l.customer_id
      where l.tenant_id = p_tenant_id
    ),
    -- The customer of the same name, the first by name when several share it.
    customer_keys as (
      select distinct on (k.key) k.key, k.id
      from (select app.builder_name_key(c.name) as key, c.id, c.name from public.customers c
        where c.tenant_id = p_tenant_id) k
      order by k.key, k.name, k.id
    ),
    lead_counts as (
      select lb.key, count(*) filter (where lb.status in ('new', 'contacted', 'quoted')) as open_leads,
        count(*) filter (where lb.status = 'won') as won
      from lead_builders lb join grouped g on g.key = lb.key
      group by lb.key
    ),
    last_contacts as (
      select lb.key, max(a.at) as last_contact_at
      from lead_builders lb join grouped g on g.key = lb.key
      join public.lead_activities a on a.tenant_id = p_tenant_id and a.lead_id = lb.id
        and a.kind in ('call', 'text', 'email_sent', 'visit')
      group by lb.key
    )
    select jsonb_agg(jsonb_build_object(
        'name', s.name, 'cities', to_jsonb(g.cities), 'last_permit_on', g.last_day,
        'permits_90d', g.permits_90d, 'permits_12m', g.permits_12m,
        'open_leads', coalesce(lc.open_leads, 0), 'won', coalesce(lc.won, 0), 'last_contact_at', la.last_contact_at,
        'customer_id', ck.id)
      order by g.permits_12m desc, g.last_day desc nulls last, g.key)
    from grouped g join spelled s on s.key = g.key left join lead_counts lc on lc.key = g.key
      left join last_contacts la on la.key = g.key left join customer_keys ck on ck.key = g.key), '[]'));
end
$$;

-- What the searches found for the named builders (only those searched): the
-- best e-mail with its source, the best phone, the website and the registry
-- status, as a map from each name given to its contacts.
create function public.crm_builder_contacts(p_tenant_id uuid, p_names text[]) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform app.require_lead_engine_user(p_tenant_id);
  if p_names is null or cardinality(p_names) > 500 then
    raise exception 'Ask for the contacts of at most 500 builders at a time.' using errcode = '22023';
  end if;
  return jsonb_build_object('items', coalesce((
    select jsonb_object_agg(n.name, jsonb_build_object(
        'email', (select jsonb_build_object('value', c.value, 'source', c.source)
          from app.visible_builder_contacts(p_tenant_id, b.id) c where c.channel = 'email' limit 1),
        'phone', (select jsonb_build_object('value', c.value)
          from app.visible_builder_contacts(p_tenant_id, b.id) c where c.channel = 'phone' limit 1),
        'website', b.website, 'legal_status', b.legal_status))
    from (select distinct x as name from unnest(p_names) x where x is not null) n
    join public.builders b on b.name_key = app.builder_name_key(n.name) and b.checked_at is not null), '{}'));
end
$$;

revoke execute on function public.crm_lead_enrichment(uuid, uuid), public.crm_enrichment_usage(uuid),
  public.crm_enrich_lead(uuid, uuid, text), public.crm_apply_enriched_contact(uuid, uuid, uuid),
  public.crm_report_wrong_contact(uuid, uuid, text), public.crm_builders(uuid, integer),
  public.crm_builder_contacts(uuid, text[]) from public;
grant execute on function public.crm_lead_enrichment(uuid, uuid), public.crm_enrichment_usage(uuid),
  public.crm_enrich_lead(uuid, uuid, text), public.crm_apply_enriched_contact(uuid, uuid, uuid),
  public.crm_report_wrong_contact(uuid, uuid, text), public.crm_builders(uuid, integer),
  public.crm_builder_contacts(uuid, text[]) to authenticated;
