-- The contact search as the server's job runs it: a queued search is let in
-- (answered from a builder already found, refused over the company's monthly
-- cap, or counted), searched outside the database, and its findings kept per
-- builder, where every company that searches the same builder later finds
-- them. The page's functions let a search in the same way.

-- A consent to e-mail a published business address, with where it was
-- published. An expired consent of the address is replaced; any other is
-- kept. Answers whether the company may now e-mail the address.
create function app.record_published_consent(p_tenant_id uuid, p_email text, p_evidence text, p_by uuid)
returns boolean
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_email text := lower(btrim(p_email));
begin
  if not app.is_email(v_email) then
    return false;
  end if;
  insert into public.contact_consents as c (tenant_id, channel, value_normalized, basis, evidence, recorded_by)
  values (p_tenant_id, 'email', v_email, 'published_business_contact', left(p_evidence, 2000), p_by)
  on conflict (tenant_id, channel, value_normalized) do update
    set basis = excluded.basis, evidence = excluded.evidence, expires_on = null, recorded_by = excluded.recorded_by,
      recorded_at = now()
    where c.expires_on is not null and c.expires_on < current_date;
  return exists (select 1 from public.contact_consents c
    where c.tenant_id = p_tenant_id and c.channel = 'email' and c.value_normalized = v_email
      and (c.expires_on is null or c.expires_on >= current_date));
end
$$;

-- A search that started by itself puts the best contacts it found on its
-- lead where the lead has none yet: the e-mail only when its own website
-- publishes it for business (so the consent is recorded with it), the phone
-- from the builder's own website.
create function app.contact_search_autofill(p_lead_id uuid) returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_enrichment public.lead_enrichments%rowtype;
  v_lead public.leads%rowtype;
  v_email public.builder_contacts%rowtype;
  v_phone public.builder_contacts%rowtype;
begin
  select * into v_enrichment from public.lead_enrichments where lead_id = p_lead_id;
  if not found or v_enrichment.requested_by is not null or v_enrichment.builder_id is null then
    return;
  end if;
  select * into v_lead from public.leads where id = p_lead_id for update;
  if v_lead.contact_email is null then
    select * into v_email from app.visible_builder_contacts(v_enrichment.tenant_id, v_enrichment.builder_id) c
    where c.channel = 'email' and c.consent_basis_ok limit 1;
  end if;
  if v_lead.contact_phone is null then
    select * into v_phone from app.visible_builder_contacts(v_enrichment.tenant_id, v_enrichment.builder_id) c
    where c.channel = 'phone' and c.source <> 'ai_third_party' limit 1;
  end if;
  if v_email.id is null and v_phone.id is null then
    return;
  end if;
  update public.leads
  set contact_email = coalesce(v_email.value, contact_email),
    contact_phone = coalesce(v_phone.value, contact_phone)
  where id = p_lead_id;
  if v_email.id is not null then
    perform app.record_published_consent(v_enrichment.tenant_id, v_email.value, v_email.evidence_url, null);
  end if;
  update public.lead_enrichments set auto_filled = true, contact_source = 'enriched' where lead_id = p_lead_id;
  insert into public.lead_activities (tenant_id, lead_id, kind, body)
  values (v_enrichment.tenant_id, p_lead_id, 'note', left('The contact search put '
    || concat_ws(' and ', v_email.value, app.phone_display(v_phone.value)) || ' on the lead.', 4000));
end
$$;

-- Lets a queued search in at `p_now` (the job's clock, or the page's call):
-- a private person's name is not searched; a builder that any company's
-- search found in the last 30 days is answered from what was found and costs
-- nothing; past the company's monthly cap the search is refused; else it
-- counts in the company's month and goes to the search. Answers the state
-- (`queued` when it is to be searched) with what the search needs.
create function app.contact_search_admit(p_lead_id uuid, p_now timestamptz) returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_enrichment public.lead_enrichments%rowtype;
  v_builder public.builders%rowtype;
  v_cap integer;
  v_month date;
  v_used integer;
  v_state text;
begin
  select * into v_enrichment from public.lead_enrichments where lead_id = p_lead_id for update;
  if not found or v_enrichment.state <> 'queued' then
    return jsonb_build_object('state', v_enrichment.state);
  end if;
  if v_enrichment.counted_month is null then
    if v_enrichment.builder_name is null or app.builder_looks_personal(v_enrichment.builder_name) then
      update public.lead_enrichments set state = 'skipped', finished_at = p_now, builder_id = null
      where lead_id = p_lead_id;
      return jsonb_build_object('state', 'skipped');
    end if;
    select * into v_builder from public.builders b
    where b.name_key = app.builder_name_key(v_enrichment.builder_name) and b.checked_at > p_now - interval '30 days';
    if found and exists (select 1 from app.visible_builder_contacts(v_enrichment.tenant_id, v_builder.id)) then
      v_state := app.builder_found_state(v_enrichment.tenant_id, v_builder.id);
      update public.lead_enrichments set state = v_state, builder_id = v_builder.id, finished_at = p_now,
        last_error = null
      where lead_id = p_lead_id;
      perform app.contact_search_autofill(p_lead_id);
      return jsonb_build_object('state', v_state);
    end if;

    v_month := app.company_month(v_enrichment.tenant_id, p_now);
    select s.enrichment_cap into v_cap from public.crm_settings s where s.tenant_id = v_enrichment.tenant_id;
    if not found then
      v_cap := 50;
    end if;
    if v_cap is not null and v_cap <= 0 then
      v_used := null;
    else
      insert into public.enrichment_usage as u (tenant_id, month, used) values (v_enrichment.tenant_id, v_month, 1)
      on conflict (tenant_id, month) do update set used = u.used + 1 where v_cap is null or u.used < v_cap
      returning u.used into v_used;
    end if;
    if v_used is null then
      update public.lead_enrichments set state = 'over_quota', finished_at = p_now where lead_id = p_lead_id;
      return jsonb_build_object('state', 'over_quota');
    end if;
    update public.lead_enrichments set counted_month = v_month where lead_id = p_lead_id;
  end if;
  return jsonb_build_object('state', 'queued', 'lead_id', p_lead_id, 'tenant_id', v_enrichment.tenant_id,
    'builder_name', v_enrichment.builder_name,
    'customer_email', (select c.contact_email from public.leads l join public.customers c
      on c.tenant_id = l.tenant_id and c.id = l.customer_id where l.id = p_lead_id));
end
$$;

-- The searches the job does next, oldest first: each let in, and those still
-- to be searched marked as taken at `p_now`.
create function app.contact_searches_due(p_now timestamptz, p_limit integer) returns setof jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_lead uuid;
  v_admitted jsonb;
  v_taken integer := 0;
begin
  for v_lead in
    select e.lead_id from public.lead_enrichments e where e.state = 'queued' order by e.requested_at, e.lead_id
  loop
    exit when v_taken >= p_limit;
    v_admitted := app.contact_search_admit(v_lead, p_now);
    if v_admitted ->> 'state' = 'queued' then
      update public.lead_enrichments set started_at = p_now where lead_id = v_lead;
      v_taken := v_taken + 1;
      return next v_admitted;
    end if;
  end loop;
end
$$;

-- Keeps what one search found (`p_found`, as the server's search writes it):
-- the builder under its key, with the registry's status and name, its map
-- place and website; each contact with its confidence, source and the page
-- it was found on; then the lead's search state. A search that could not be
-- done gives back the month's count it took.
--   {builder_name, ok, reasons: [text], registry: {legal_status, name, id},
--    place_id, website, contacts: [{channel, value, confidence, source,
--    evidence_url, no_solicit_text, domain_ok}]}
create function app.contact_search_finish(p_lead_id uuid, p_now timestamptz, p_found jsonb) returns text
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_enrichment public.lead_enrichments%rowtype;
  v_name text := btrim(regexp_replace(coalesce(p_found ->> 'builder_name', ''), '\s+', ' ', 'g'));
  v_key text;
  v_builder uuid;
  v_ok boolean := coalesce((p_found ->> 'ok')::boolean, false);
  v_reasons text := left(nullif((select string_agg(r, ' ') from jsonb_array_elements_text(
    case jsonb_typeof(p_found -> 'reasons') when 'array' then p_found -> 'reasons' else '[]' end) r), ''), 1000);
  v_state text;
begin
  select * into v_enrichment from public.lead_enrichments where lead_id = p_lead_id for update;
  if not found or v_enrichment.state <> 'queued' then
    return v_enrichment.state;
  end if;
  if char_length(v_name) not between 2 and 200 then
    v_name := v_enrichment.builder_name;
  end if;
  v_key := app.builder_name_key(v_name);

  if v_ok then
    insert into public.builders as b (name_key, display_name, registered_name, registry_id, legal_status, website,
      place_id, checked_at, last_error)
    values (v_key, v_name, nullif(left(p_found #>> '{registry,name}', 300), ''),
      case when p_found #>> '{registry,id}' ~ '^[A-Za-z0-9]{1,40}$' then p_found #>> '{registry,id}' end,
      case when p_found #>> '{registry,legal_status}' in ('active', 'historical') then p_found #>> '{registry,legal_status}'
        else 'unknown' end,
      case when p_found ->> 'website' ~ '^https?://' and char_length(p_found ->> 'website') <= 2000
        then p_found ->> 'website' end,
      case when p_found ->> 'place_id' ~ '^[A-Za-z0-9_-]+$' and char_length(p_found ->> 'place_id') between 10 and 300 then p_found ->> 'place_id' end,
      p_now, v_reasons)
    on conflict (name_key) do update
      set registered_name = excluded.registered_name, registry_id = excluded.registry_id,
        legal_status = excluded.legal_status, website = coalesce(excluded.website, b.website),
        place_id = coalesce(excluded.place_id, b.place_id), checked_at = excluded.checked_at,
        last_error = excluded.last_error
    returning b.id into v_builder;

    insert into public.builder_contacts as c (builder_id, channel, value, confidence, source, evidence_url,
      consent_basis_ok, no_solicit_text, domain_ok, found_at)
    select v_builder, f.channel, f.value, f.confidence, f.source, f.evidence_url,
      f.channel = 'email' and f.source <> 'ai_third_party' and not f.no_solicit_text and f.domain_ok is true,
      f.no_solicit_text, f.domain_ok, p_now
    from (
      select distinct on (x ->> 'channel', lower(x ->> 'value'))
        x ->> 'channel' as channel,
        case x ->> 'channel' when 'email' then lower(x ->> 'value') else x ->> 'value' end as value,
        x ->> 'confidence' as confidence, left(x ->> 'source', 60) as source,
        case when x ->> 'evidence_url' ~ '^https?://' then left(x ->> 'evidence_url', 2000) end as evidence_url,
        coalesce((x ->> 'no_solicit_text')::boolean, false) as no_solicit_text,
        (x ->> 'domain_ok')::boolean as domain_ok
      from jsonb_array_elements(case jsonb_typeof(p_found -> 'contacts') when 'array' then p_found -> 'contacts'
        else '[]' end) x
      where x ->> 'channel' in ('email', 'phone') and char_length(x ->> 'value') between 3 and 254
        and x ->> 'confidence' in ('high', 'medium', 'low') and char_length(x ->> 'source') between 1 and 60
        and (x ->> 'channel' <> 'email' or app.is_email(lower(x ->> 'value')))
      order by x ->> 'channel', lower(x ->> 'value'),
        case x ->> 'confidence' when 'high' then 0 when 'medium' then 1 else 2 end
    ) f
    on conflict (builder_id, channel, value) do update
      set confidence = excluded.confidence, source = excluded.source, evidence_url = excluded.evidence_url,
        consent_basis_ok = excluded.consent_basis_ok, no_solicit_text = excluded.no_solicit_text,
        domain_ok = excluded.domain_ok, found_at = excluded.found_at;

    v_state := app.builder_found_state(v_enrichment.tenant_id, v_builder);
    update public.lead_enrichments
    set state = v_state, builder_id = v_builder, finished_at = p_now, last_error = v_reasons
    where lead_id = p_lead_id;
    perform app.contact_search_autofill(p_lead_id);
  else
    v_state := 'failed';
    update public.enrichment_usage set used = greatest(used - 1, 0)
    where tenant_id = v_enrichment.tenant_id and month = v_enrichment.counted_month;
    update public.lead_enrichments
    set state = 'failed', finished_at = p_now, counted_month = null,
      last_error = coalesce(v_reasons, 'The search could not be done.')
    where lead_id = p_lead_id;
  end if;
  return v_state;
end
$$;

revoke execute on function app.record_published_consent(uuid, text, text, uuid), app.contact_search_autofill(uuid),
  app.contact_search_admit(uuid, timestamptz), app.contact_searches_due(timestamptz, integer),
  app.contact_search_finish(uuid, timestamptz, jsonb) from public, anon, authenticated;
grant execute on function app.record_published_consent(uuid, text, text, uuid), app.contact_search_autofill(uuid),
  app.contact_search_admit(uuid, timestamptz), app.contact_searches_due(timestamptz, integer),
  app.contact_search_finish(uuid, timestamptz, jsonb) to service_role;
