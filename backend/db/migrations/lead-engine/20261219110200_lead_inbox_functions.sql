-- The lead inbox and the lead engine settings: reading a company's scored
-- permits, saving one as a lead (with its customer and contact search) or
-- dismissing it, and the lead profile, contact search switch and e-mail
-- templates. Owners and office staff only.

-- The caller works the company's leads: an active owner or office member.
create function app.require_lead_engine_user(p_tenant_id uuid) returns void
language plpgsql stable security definer
set search_path = ''
as $$
begin
  if auth.uid() is null then
    raise exception 'Sign in first.' using errcode = '42501';
  end if;
  if p_tenant_id is null or app.member_role(p_tenant_id) < 3 then
    raise exception 'Only the owner and office of the company can work its lead inbox and lead engine settings.'
      using errcode = '42501';
  end if;
end
$$;

-- The company's profile as scoring reads it, or the starting profile of a
-- company without one: framing, every enabled city, no words.
create function app.lead_profile_of(p_tenant_id uuid) returns jsonb
language sql stable security definer
set search_path = ''
as $$
  select coalesce(
    (select to_jsonb(lp) from public.lead_profiles lp where lp.tenant_id = p_tenant_id),
    jsonb_build_object('tenant_id', p_tenant_id, 'preset', 'framing',
      'cities', (select coalesce(jsonb_agg(s.id order by s.id), '[]') from public.permit_sources s where s.enabled),
      'min_value_cents', '{}'::jsonb, 'include_keywords', '{}'::jsonb, 'exclude_keywords', '[]'::jsonb,
      'hot_at', 7, 'warm_at', 4))
$$;

revoke execute on function app.require_lead_engine_user(uuid), app.lead_profile_of(uuid) from public;
grant execute on function app.require_lead_engine_user(uuid), app.lead_profile_of(uuid) to authenticated, service_role;

-- ---------------------------------------------------------------- inbox

-- One page of the company's permits in a state (and, for the inbox, a
-- tier), best first: {total, items}. The inbox shows only the cities the
-- profile lists now; saved and dismissed permits stay listed whatever the
-- cities.
create function public.crm_permit_inbox(p_tenant_id uuid, p_state text, p_tier text, p_city text, p_limit integer,
  p_offset integer)
returns jsonb
language plpgsql stable security definer
set search_path = ''
-- Its lists differ from call to call: a plan made for one company's list is
-- a poor plan for the next.
set plan_cache_mode = force_custom_plan
as $$
declare
  v_cities text[];
  v_total bigint;
  v_items jsonb;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  if p_state is null or p_state not in ('inbox', 'saved', 'dismissed') then
    raise exception 'Choose the inbox, saved or dismissed permits.' using errcode = '22023';
  end if;
  if p_state = 'inbox' and (p_tier is null or p_tier not in ('hot', 'warm', 'cold')) then
    raise exception 'Choose hot, warm or cold permits.' using errcode = '22023';
  end if;
  if p_state <> 'inbox' and p_tier is not null then
    raise exception 'Saved and dismissed permits are listed without a tier.' using errcode = '22023';
  end if;
  if p_limit is null or p_limit not between 1 and 100 or p_offset is null or p_offset not between 0 and 1000000 then
    raise exception 'A page holds 1 to 100 permits.' using errcode = '22023';
  end if;
  select array(select jsonb_array_elements_text(app.lead_profile_of(p_tenant_id) -> 'cities')) into v_cities;

  -- The page's rows come from the company's index in its order; only those
  -- 25 are joined to their permits.
  select count(*) into v_total
  from public.tenant_permits tp
  where tp.tenant_id = p_tenant_id and tp.state = p_state
    and (p_state <> 'inbox' or (tp.tier = p_tier and tp.source_id = any (v_cities)))
    and (p_city is null or tp.source_id = p_city);

  select coalesce(jsonb_agg(jsonb_build_object(
      'permit_id', tp.permit_id, 'state', tp.state, 'tier', tp.tier, 'score', tp.score, 'reasons', tp.reasons,
      'lead_id', tp.lead_id, 'address', p.address, 'permit_number', p.permit_number, 'city', p.city,
      'source_id', p.source_id, 'issued_on', p.issued_on, 'stage', p.stage, 'value_cents', p.value_cents,
      'units', p.units, 'zone_code', p.zone_code, 'work_description', p.work_description,
      'builder_business', coalesce(p.builder_business, ''), 'rebuild_issued', p.rebuild_issued,
      'source_url', p.source_url, 'attribution', s.attribution) order by pg.n), '[]')
  into v_items
  from (
    select t.permit_id, row_number() over () as n from (
      select tp.permit_id from public.tenant_permits tp
      where p_state = 'inbox' and tp.tenant_id = p_tenant_id and tp.state = 'inbox' and tp.tier = p_tier
        and tp.source_id = any (v_cities) and (p_city is null or tp.source_id = p_city)
      order by tp.score desc, tp.permit_id
      limit p_limit offset p_offset) t
    union all
    select t.permit_id, row_number() over () from (
      select tp.permit_id from public.tenant_permits tp
      where p_state <> 'inbox' and tp.tenant_id = p_tenant_id and tp.state = p_state
        and (p_city is null or tp.source_id = p_city)
      order by tp.state_changed_at desc, tp.permit_id
      limit p_limit offset p_offset) t
  ) pg
  join public.tenant_permits tp on tp.tenant_id = p_tenant_id and tp.permit_id = pg.permit_id
  join public.permits p on p.id = pg.permit_id
  join public.permit_sources s on s.id = p.source_id;

  return jsonb_build_object('total', v_total, 'items', v_items);
end
$$;

-- The state of the feeds of the company's cities (every feed before it has
-- a profile): `off` when not scanned now, `delayed` after 24 hours without a
-- good scan.
create function public.crm_permit_feed_status(p_tenant_id uuid)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_cities jsonb;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  v_cities := (select to_jsonb(lp.cities) from public.lead_profiles lp where lp.tenant_id = p_tenant_id);
  return jsonb_build_object('items', coalesce((
    select jsonb_agg(jsonb_build_object(
        'source_id', s.id, 'city', s.city, 'applications', s.applications,
        'state', case
          when not s.enabled then 'off'
          when s.last_success_at < now() - interval '24 hours'
            or (s.last_success_at is null and s.failing_since <= now() - interval '24 hours') then 'delayed'
          else s.state end,
        'attribution', s.attribution, 'last_success_at', s.last_success_at)
      order by s.city, s.id)
    from public.permit_sources s
    where v_cities is null or v_cities ? s.id), '[]'));
end
$$;

-- Every feed, for the settings page's city list.
create function public.crm_permit_cities(p_tenant_id uuid)
returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
begin
  perform app.require_lead_engine_user(p_tenant_id);
  return coalesce((
    select jsonb_agg(jsonb_build_object('id', s.id, 'city', s.city, 'applications', s.applications,
        'enabled', s.enabled) order by s.city, s.applications, s.id)
    from public.permit_sources s), '[]');
end
$$;

-- Saves a permit of the company's inbox as a lead, in one transaction: the
-- lead with its copy of the permit, the customer linked (or made from the
-- builder when asked and the builder is a business), the permit marked
-- saved, a note on the lead's timeline and, when the company has automatic
-- contact search on, the search queued. Saving it again answers the lead
-- already made, with `created` false.
create function public.crm_save_permit_as_lead(p_tenant_id uuid, p_permit_id uuid, p_customer_id uuid,
  p_create_customer boolean)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_state public.tenant_permits%rowtype;
  v_permit public.permits%rowtype;
  v_source public.permit_sources%rowtype;
  v_member uuid;
  v_customer uuid := p_customer_id;
  v_builder text;
  v_business boolean;
  v_lead uuid := gen_random_uuid();
  v_name text;
  v_enrichment text;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  if p_permit_id is null then
    raise exception 'Choose the permit to save.' using errcode = '22023';
  end if;
  select * into v_state from public.tenant_permits
  where tenant_id = p_tenant_id and permit_id = p_permit_id for update;
  if not found then
    raise exception 'This permit is not in this company''s lead inbox.' using errcode = 'P0002';
  end if;
  if v_state.state = 'saved' and v_state.lead_id is not null then
    return jsonb_build_object('created', false, 'lead_id', v_state.lead_id,
      'enrichment', (select e.state from public.lead_enrichments e where e.lead_id = v_state.lead_id));
  end if;
  select * into v_permit from public.permits where id = p_permit_id;
  select * into v_source from public.permit_sources where id = v_permit.source_id;
  v_builder := nullif(btrim(regexp_replace(coalesce(v_permit.builder_business, ''), '\s+', ' ', 'g')), '');
  v_business := v_builder is not null and v_builder <> 'owner/builder';

  if v_customer is not null then
    if p_create_customer then
      raise exception 'Choose a customer or ask for a new one, not both.' using errcode = '22023';
    end if;
    if not exists (select 1 from public.customers c where c.id = v_customer and c.tenant_id = p_tenant_id) then
      raise exception 'This customer is not in this company.' using errcode = 'P0002';
    end if;
  elsif coalesce(p_create_customer, false) then
    if not v_business then
      raise exception 'The permit names no builder business, so no customer can be made from it.'
        using errcode = '22023';
    end if;
    -- A customer of the same name (case and spacing aside) is the builder.
    select c.id into v_customer from public.customers c
    where c.tenant_id = p_tenant_id
      and lower(btrim(regexp_replace(c.name, '\s+', ' ', 'g'))) = lower(v_builder)
    order by c.name, c.id limit 1;
    if v_customer is null then
      v_customer := gen_random_uuid();
      insert into public.customers (id, tenant_id, name, customer_type, payment_terms_days)
      values (v_customer, p_tenant_id, left(v_builder, 200), 'general_contractor', 30);
    end if;
  end if;

  select m.id into v_member from public.memberships m
  where m.tenant_id = p_tenant_id and m.user_id = auth.uid() and m.status = 'active';
  v_name := left(coalesce(nullif(v_permit.address, ''), 'Permit ' || v_permit.permit_number), 200);

  insert into public.leads (id, tenant_id, name, status, customer_id, site_address, address_parts, job_type,
    est_value_cents, source, owner_member_id, permit_snapshot)
  values (v_lead, p_tenant_id, btrim(v_name), 'new', v_customer,
    left(v_permit.address || E'\n' || v_permit.city || ' BC', 300),
    jsonb_build_object('line1', left(v_permit.address, 200), 'line2', '', 'city', v_permit.city, 'province', 'BC',
      'postal_code', ''),
    case when v_permit.units >= 2 then 'multi_family' when v_permit.units = 1 then 'single_family' end,
    v_permit.value_cents, 'permit', v_member,
    jsonb_build_object('permit_id', v_permit.id, 'source_id', v_permit.source_id, 'city', v_permit.city,
      'address', v_permit.address, 'permit_number', v_permit.permit_number, 'issued_on', v_permit.issued_on,
      'stage', v_permit.stage, 'value_cents', v_permit.value_cents, 'units', v_permit.units,
      'zone_code', v_permit.zone_code, 'work_description', v_permit.work_description,
      'builder_business', coalesce(v_builder, ''), 'source_url', v_permit.source_url,
      'attribution', v_source.attribution, 'tier', v_state.tier, 'score', v_state.score, 'saved_at', now()));

  insert into public.lead_activities (tenant_id, lead_id, kind, body, by_member_id)
  values (p_tenant_id, v_lead, 'note',
    left('Saved from the lead inbox: ' || case v_permit.stage when 'application' then 'development application'
      when 'demolition' then 'demolition permit' else 'building permit' end || ' #' || v_permit.permit_number
      || ', ' || v_permit.city || ', scored ' || v_state.tier || ' (' || v_state.score || ').', 4000),
    v_member);

  update public.tenant_permits
  set state = 'saved', lead_id = v_lead, state_changed_at = now()
  where tenant_id = p_tenant_id and permit_id = p_permit_id;

  if coalesce((select s.auto_enrich from public.crm_settings s where s.tenant_id = p_tenant_id), false) then
    v_enrichment := case when v_business then 'queued' else 'skipped' end;
    insert into public.lead_enrichments (tenant_id, lead_id, state, builder_name, finished_at)
    values (p_tenant_id, v_lead, v_enrichment,
      case when v_business and char_length(v_builder) between 2 and 200 then v_builder end,
      case when not v_business then now() end);
  end if;

  return jsonb_build_object('created', true, 'lead_id', v_lead, 'customer_id', v_customer,
    'enrichment', v_enrichment);
end
$$;

-- Dismisses a permit of the inbox, or with `p_undo` puts a dismissed one
-- back. A permit already saved as a lead stays saved.
create function public.crm_dismiss_permit(p_tenant_id uuid, p_permit_id uuid, p_undo boolean)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_state text;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  if p_undo is null then
    raise exception 'Say whether to dismiss the permit or put it back.' using errcode = '22023';
  end if;
  select state into v_state from public.tenant_permits
  where tenant_id = p_tenant_id and permit_id = p_permit_id for update;
  if not found then
    raise exception 'This permit is not in this company''s lead inbox.' using errcode = 'P0002';
  end if;
  if v_state = 'saved' then
    raise exception 'This permit is already a lead; open the lead instead.' using errcode = '22023';
  end if;
  update public.tenant_permits
  set state = case when p_undo then 'inbox' else 'dismissed' end, state_changed_at = now()
  where tenant_id = p_tenant_id and permit_id = p_permit_id
    and state <> case when p_undo then 'inbox' else 'dismissed' end;
end
$$;

-- ---------------------------------------------------------------- profile

-- The profile that `p_changes` (the settings page's changes) make of the
-- company's stored one: checked as the database checks a stored profile.
-- A preset in the changes brings its own words and points, and its
-- thresholds unless the changes give them; words given replace the words
-- and keep the preset, whose stage and value points still count.
create function app.lead_profile_with(p_tenant_id uuid, p_changes jsonb) returns jsonb
language plpgsql stable security definer
set search_path = ''
as $$
declare
  v_profile jsonb := app.lead_profile_of(p_tenant_id);
  v_preset public.lead_presets%rowtype;
  v_key text;
  v_city text;
  v_bad text;
begin
  if p_changes is null or jsonb_typeof(p_changes) <> 'object' then
    raise exception 'The profile''s changes are not readable.' using errcode = '22023';
  end if;
  select k into v_key from jsonb_object_keys(p_changes) k
  where k not in ('preset', 'cities', 'min_value_cents', 'include_keywords', 'exclude_keywords', 'hot_at', 'warm_at',
    'sender_name', 'reply_to', 'signature', 'mailing_address') limit 1;
  if v_key is not null then
    raise exception 'A lead profile has no field %.', v_key using errcode = '22023';
  end if;

  if p_changes ? 'cities' then
    if jsonb_typeof(p_changes -> 'cities') <> 'array' or jsonb_array_length(p_changes -> 'cities') = 0 then
      raise exception 'Choose at least one city.' using errcode = '22023';
    end if;
    select c into v_city from jsonb_array_elements(p_changes -> 'cities') c
    where jsonb_typeof(c) <> 'string' or not exists (select 1 from public.permit_sources s where s.id = c #>> '{}')
    limit 1;
    if v_city is not null then
      raise exception 'There is no permit feed %: choose the cities from the list.', v_city using errcode = '22023';
    end if;
    v_profile := v_profile || jsonb_build_object('cities',
      (select jsonb_agg(distinct c) from jsonb_array_elements_text(p_changes -> 'cities') c));
  end if;
  if p_changes ? 'min_value_cents' then
    if not app.min_values_fit(p_changes -> 'min_value_cents') or exists (
        select 1 from jsonb_each(p_changes -> 'min_value_cents') k where (k.value)::numeric > 100000000000) then
      raise exception 'Minimum values: dollars, like 100000 (empty = show all).' using errcode = '22023';
    end if;
    -- Only the chosen cities keep a minimum.
    v_profile := v_profile || jsonb_build_object('min_value_cents', coalesce((
      select jsonb_object_agg(k.key, k.value) from jsonb_each(p_changes -> 'min_value_cents') k
      where (v_profile -> 'cities') ? k.key and (k.value)::numeric > 0), '{}'));
  end if;

  if p_changes ? 'preset' then
    select * into v_preset from public.lead_presets where id = p_changes ->> 'preset';
    if not found then
      raise exception 'Choose a trade preset.' using errcode = '22023';
    end if;
    -- Custom keeps the words the company has: they are its own.
    if v_preset.id = 'custom' then
      v_profile := v_profile || jsonb_build_object('preset', 'custom');
    else
      v_profile := v_profile || jsonb_build_object('preset', v_preset.id,
        'include_keywords', v_preset.include_keywords, 'exclude_keywords', to_jsonb(v_preset.exclude_keywords),
        'hot_at', v_preset.hot_at, 'warm_at', v_preset.warm_at);
    end if;
  end if;
  if p_changes ? 'include_keywords' or p_changes ? 'exclude_keywords' then
    if not (p_changes ? 'include_keywords' and p_changes ? 'exclude_keywords') then
      raise exception 'Send both lists of words.' using errcode = '22023';
    end if;
    if not app.keyword_points_fit(p_changes -> 'include_keywords') then
      select k.key into v_bad from jsonb_each(p_changes -> 'include_keywords') k
      where not app.is_keyword(k.key) limit 1;
      if jsonb_typeof(p_changes -> 'include_keywords') = 'object'
          and (select count(*) from jsonb_object_keys(p_changes -> 'include_keywords')) > 60 then
        raise exception 'Words that add points: At most 60 words.' using errcode = '22023';
      elsif v_bad is not null then
        raise exception 'Words that add points: “%”: 2–40 letters, digits, spaces or - / '' only.', v_bad
          using errcode = '22023';
      end if;
      raise exception 'Words that add points: points 1 to 10.' using errcode = '22023';
    end if;
    if jsonb_typeof(p_changes -> 'exclude_keywords') <> 'array' or exists (
        select 1 from jsonb_array_elements(p_changes -> 'exclude_keywords') e where jsonb_typeof(e) <> 'string') then
      raise exception 'Words that hide a permit: a list of words.' using errcode = '22023';
    end if;
    if not app.keywords_fit(array(select jsonb_array_elements_text(p_changes -> 'exclude_keywords'))) then
      select e into v_bad from jsonb_array_elements_text(p_changes -> 'exclude_keywords') e
      where not app.is_keyword(e) limit 1;
      if v_bad is not null then
        raise exception 'Words that hide a permit: “%”: 2–40 letters, digits, spaces or - / '' only.', v_bad
          using errcode = '22023';
      end if;
      raise exception 'Words that hide a permit: At most 60 words.' using errcode = '22023';
    end if;
    v_profile := v_profile || jsonb_build_object('include_keywords', p_changes -> 'include_keywords',
      'exclude_keywords', (select coalesce(jsonb_agg(distinct e), '[]')
        from jsonb_array_elements_text(p_changes -> 'exclude_keywords') e));
  end if;
  if p_changes ? 'hot_at' or p_changes ? 'warm_at' then
    if jsonb_typeof(p_changes -> 'hot_at') <> 'number' or jsonb_typeof(p_changes -> 'warm_at') <> 'number'
        or (p_changes ->> 'hot_at')::numeric <> trunc((p_changes ->> 'hot_at')::numeric)
        or (p_changes ->> 'warm_at')::numeric <> trunc((p_changes ->> 'warm_at')::numeric)
        or not (1 <= (p_changes ->> 'warm_at')::numeric and (p_changes ->> 'warm_at')::numeric
          < (p_changes ->> 'hot_at')::numeric and (p_changes ->> 'hot_at')::numeric <= 50) then
      raise exception 'Hot and warm: whole numbers, 1 ≤ warm < hot ≤ 50.' using errcode = '22023';
    end if;
    v_profile := v_profile || jsonb_build_object('hot_at', (p_changes ->> 'hot_at')::integer,
      'warm_at', (p_changes ->> 'warm_at')::integer);
  end if;

  foreach v_key in array array['sender_name', 'reply_to', 'signature', 'mailing_address'] loop
    if p_changes ? v_key then
      if jsonb_typeof(p_changes -> v_key) not in ('string', 'null') then
        raise exception 'The sender details are texts.' using errcode = '22023';
      end if;
      v_profile := v_profile || jsonb_build_object(v_key, nullif(btrim(p_changes ->> v_key), ''));
    end if;
  end loop;
  v_profile := v_profile || jsonb_build_object('reply_to', lower(v_profile ->> 'reply_to'));
  if char_length(v_profile ->> 'sender_name') > 100 then
    raise exception 'Sender name: 100 characters at most.' using errcode = '22023';
  end if;
  if v_profile ->> 'reply_to' is not null and not ((v_profile ->> 'reply_to') ~ '^[^@\s]+@[^@\s]+\.[^@\s]+$'
      and app.is_email(v_profile ->> 'reply_to')) then
    raise exception 'Reply-to: a full email address.' using errcode = '22023';
  end if;
  if char_length(v_profile ->> 'signature') > 1000 then
    raise exception 'Signature: 1000 characters at most.' using errcode = '22023';
  end if;
  if char_length(v_profile ->> 'mailing_address') not between 10 and 300 then
    raise exception 'Mailing address: street, city, province and postal code (10–300 characters).'
      using errcode = '22023';
  end if;
  return v_profile;
end
$$;

revoke execute on function app.lead_profile_with(uuid, jsonb) from public;
grant execute on function app.lead_profile_with(uuid, jsonb) to authenticated, service_role;

-- What the profile with these changes would make of the last 60 days of
-- permits, without writing anything.
create function public.crm_lead_profile_preview(p_tenant_id uuid, p_profile jsonb)
returns jsonb
language plpgsql stable security definer
set search_path = ''
-- Its lists differ from call to call: a plan made for one company's list is
-- a poor plan for the next.
set plan_cache_mode = force_custom_plan
as $$
declare
  v_profile jsonb;
  v_answer jsonb;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  v_profile := app.lead_profile_with(p_tenant_id, p_profile);
  select jsonb_build_object('days', 60,
      'hot', count(*) filter (where s.tier = 'hot'), 'warm', count(*) filter (where s.tier = 'warm'),
      'cold', count(*) filter (where s.tier = 'cold'), 'hidden', count(*) filter (where s.tier = 'hidden'))
  into v_answer
  from app.permit_scores(jsonb_build_array(v_profile), array(
    select p.id from public.permits p
    where p.source_id = any (array(select jsonb_array_elements_text(v_profile -> 'cities')))
      and p.issued_on >= (now() at time zone 'America/Vancouver')::date - 60), false) s;
  return v_answer;
end
$$;

-- Saves the company's lead profile and scores its last 60 days of permits
-- again. The first save also makes the starter e-mail templates. Answers the
-- inbox's counts.
create function public.crm_save_lead_profile(p_tenant_id uuid, p_profile jsonb)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
-- Its lists differ from call to call: a plan made for one company's list is
-- a poor plan for the next.
set plan_cache_mode = force_custom_plan
as $$
declare
  v_profile jsonb;
  v_first boolean;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  v_profile := app.lead_profile_with(p_tenant_id, p_profile);
  v_first := not exists (select 1 from public.lead_profiles where tenant_id = p_tenant_id);
  insert into public.lead_profiles as lp (tenant_id, preset, cities, min_value_cents, include_keywords,
    exclude_keywords, hot_at, warm_at, sender_name, reply_to, signature, mailing_address)
  values (p_tenant_id, v_profile ->> 'preset', array(select jsonb_array_elements_text(v_profile -> 'cities')),
    v_profile -> 'min_value_cents', v_profile -> 'include_keywords',
    array(select jsonb_array_elements_text(v_profile -> 'exclude_keywords')), (v_profile ->> 'hot_at')::integer,
    (v_profile ->> 'warm_at')::integer, v_profile ->> 'sender_name', v_profile ->> 'reply_to',
    v_profile ->> 'signature', v_profile ->> 'mailing_address')
  on conflict (tenant_id) do update
    set preset = excluded.preset, cities = excluded.cities, min_value_cents = excluded.min_value_cents,
      include_keywords = excluded.include_keywords, exclude_keywords = excluded.exclude_keywords,
      hot_at = excluded.hot_at, warm_at = excluded.warm_at, sender_name = excluded.sender_name,
      reply_to = excluded.reply_to, signature = excluded.signature, mailing_address = excluded.mailing_address;

  if v_first and not exists (select 1 from public.email_templates where tenant_id = p_tenant_id) then
    insert into public.email_templates (tenant_id, name, subject, body) values
      (p_tenant_id, 'First contact about a permit', 'Your permit at {address}',
        E'Hello {contact},\n\nWe saw that {builder} has a building permit ({permit_number}) at {address}. '
        || E'{my_company} works on jobs like this across the Lower Mainland and would be glad to price it for you.\n\n'
        || E'Could we send you a quote?\n\n{my_name}\n{my_company}'),
      (p_tenant_id, 'Follow-up on a quote', 'Our quote for {address}',
        E'Hello {contact},\n\nI am following up on our quote for {address}. We can hold crew dates for you '
        || E'for two more weeks, and I am happy to answer any questions.\n\n{my_name}\n{my_company}'),
      (p_tenant_id, 'Introduction to a builder', '{my_company} for {builder}',
        E'Hello {contact},\n\n{my_company} would like to work with {builder} on your next jobs. '
        || E'We have crews available and can start on short notice.\n\n{my_name}');
  end if;

  perform app.score_permits(array[p_tenant_id], array(
    select p.id from public.permits p
    where p.source_id = any (array(select jsonb_array_elements_text(v_profile -> 'cities')))
      and p.issued_on >= (now() at time zone 'America/Vancouver')::date - 60));

  return jsonb_build_object('inbox', (
    select jsonb_build_object('hot', count(*) filter (where tp.tier = 'hot'),
      'warm', count(*) filter (where tp.tier = 'warm'), 'cold', count(*) filter (where tp.tier = 'cold'))
    from public.tenant_permits tp
    join public.permits p on p.id = tp.permit_id
    where tp.tenant_id = p_tenant_id and tp.state = 'inbox'
      and p.source_id = any (array(select jsonb_array_elements_text(v_profile -> 'cities')))));
end
$$;

-- Whether contact searches start by themselves when a permit is saved.
create function public.crm_set_auto_enrich(p_tenant_id uuid, p_on boolean)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
begin
  perform app.require_lead_engine_user(p_tenant_id);
  if p_on is null then
    raise exception 'Say whether contacts are found automatically.' using errcode = '22023';
  end if;
  insert into public.crm_settings as s (tenant_id, auto_enrich) values (p_tenant_id, p_on)
  on conflict (tenant_id) do update set auto_enrich = excluded.auto_enrich;
end
$$;

-- The fields an e-mail template may use.
create function app.email_template_unknown_field(p_text text) returns text
language sql immutable parallel safe
set search_path = ''
as $$
  select m[1] from regexp_matches(coalesce(p_text, ''), '\{([^{}]*)\}', 'g') m
  where m[1] not in ('builder', 'contact', 'address', 'permit_number', 'my_name', 'my_company')
  limit 1
$$;

revoke execute on function app.email_template_unknown_field(text) from public;
grant execute on function app.email_template_unknown_field(text) to authenticated, service_role;

-- Adds a template (`p_template_id` null) or changes one of the company's.
create function public.crm_save_email_template(p_tenant_id uuid, p_template_id uuid, p_name text, p_subject text,
  p_body text, p_active boolean)
returns void
language plpgsql volatile security definer
set search_path = ''
as $$
declare
  v_field text;
begin
  perform app.require_lead_engine_user(p_tenant_id);
  if char_length(btrim(coalesce(p_name, ''))) not between 1 and 100 then
    raise exception 'Name: 1 to 100 characters.' using errcode = '22023';
  end if;
  if char_length(btrim(coalesce(p_subject, ''))) not between 1 and 200 then
    raise exception 'Subject: 1 to 200 characters.' using errcode = '22023';
  end if;
  if char_length(btrim(coalesce(p_body, ''))) not between 1 and 5000 then
    raise exception 'Text: 1 to 5000 characters.' using errcode = '22023';
  end if;
  if p_active is null then
    raise exception 'Say whether the template shows in the email list.' using errcode = '22023';
  end if;
  v_field := coalesce(app.email_template_unknown_field(p_subject), app.email_template_unknown_field(p_body));
  if v_field is not null then
    raise exception 'Unknown field {%}. Use {builder} {contact} {address} {permit_number} {my_name} {my_company}.',
      v_field using errcode = '22023';
  end if;
  if p_template_id is null then
    insert into public.email_templates (tenant_id, name, subject, body, active)
    values (p_tenant_id, btrim(p_name), btrim(p_subject), p_body, p_active);
  else
    update public.email_templates
    set name = btrim(p_name), subject = btrim(p_subject), body = p_body, active = p_active
    where id = p_template_id and tenant_id = p_tenant_id;
    if not found then
      raise exception 'This template is not in this company.' using errcode = 'P0002';
    end if;
  end if;
end
$$;

revoke execute on function public.crm_permit_inbox(uuid, text, text, text, integer, integer),
  public.crm_permit_feed_status(uuid), public.crm_permit_cities(uuid),
  public.crm_save_permit_as_lead(uuid, uuid, uuid, boolean), public.crm_dismiss_permit(uuid, uuid, boolean),
  public.crm_lead_profile_preview(uuid, jsonb), public.crm_save_lead_profile(uuid, jsonb),
  public.crm_set_auto_enrich(uuid, boolean),
  public.crm_save_email_template(uuid, uuid, text, text, text, boolean) from public;
grant execute on function public.crm_permit_inbox(uuid, text, text, text, integer, integer),
  public.crm_permit_feed_status(uuid), public.crm_permit_cities(uuid),
  public.crm_save_permit_as_lead(uuid, uuid, uuid, boolean), public.crm_dismiss_permit(uuid, uuid, boolean),
  public.crm_lead_profile_preview(uuid, jsonb), public.crm_save_lead_profile(uuid, jsonb),
  public.crm_set_auto_enrich(uuid, boolean),
  public.crm_save_email_template(uuid, uuid, text, text, text, boolean) to authenticated;
