-- The inbox's total from the kept counts and its reasons from the profile
-- version each row was scored with; the preview and the save's answer by the
-- faster scoring and the counts.

create or replace function public.crm_permit_inbox(p_tenant_id uuid, p_state text, p_tier text, p_city text, p_limit integer,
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

  -- The total comes from the company's kept counts; the page's rows from the
  -- company's index in its order, and only those 25 are joined to their
  -- permits and given their reasons.
  select coalesce(sum(c.n), 0) into v_total
  from public.tenant_permit_counts c
  where c.tenant_id = p_tenant_id and c.state = p_state
    and (p_state <> 'inbox' or (c.tier = p_tier and c.source_id = any (v_cities)))
    and (p_city is null or c.source_id = p_city);

  with pg as materialized (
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
  ),
  why as materialized (
    select r.permit_id, r.reasons from app.tenant_permit_reasons(p_tenant_id, array(select pg.permit_id from pg)) r
  )
  select coalesce(jsonb_agg(jsonb_build_object(
      'permit_id', tp.permit_id, 'state', tp.state, 'tier', tp.tier, 'score', tp.score,
      'reasons', coalesce(w.reasons, '[]'), 'lead_id', tp.lead_id, 'address', p.address,
      'permit_number', p.permit_number, 'city', p.city,
      'source_id', p.source_id, 'issued_on', p.issued_on, 'stage', p.stage, 'value_cents', p.value_cents,
      'units', p.units, 'zone_code', p.zone_code, 'work_description', p.work_description,
      'builder_business', coalesce(p.builder_business, ''), 'rebuild_issued', p.rebuild_issued,
      'source_url', p.source_url, 'attribution', s.attribution) order by pg.n), '[]')
  into v_items
  from pg
  join public.tenant_permits tp on tp.tenant_id = p_tenant_id and tp.permit_id = pg.permit_id
  join public.permits p on p.id = pg.permit_id
  join public.permit_sources s on s.id = p.source_id
  left join why w on w.permit_id = pg.permit_id;

  return jsonb_build_object('total', v_total, 'items', v_items);
end
$$;

create or replace function public.crm_lead_profile_preview(p_tenant_id uuid, p_profile jsonb)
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
  from app.permit_tiers(jsonb_build_array(v_profile), null, (now() at time zone 'America/Vancouver')::date - 60) s;
  return v_answer;
end
$$;

create or replace function public.crm_save_lead_profile(p_tenant_id uuid, p_profile jsonb)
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

  perform app.score_permits(array[p_tenant_id], null, (now() at time zone 'America/Vancouver')::date - 60);

  return jsonb_build_object('inbox', (
    select jsonb_build_object('hot', coalesce(sum(c.n) filter (where c.tier = 'hot'), 0),
      'warm', coalesce(sum(c.n) filter (where c.tier = 'warm'), 0),
      'cold', coalesce(sum(c.n) filter (where c.tier = 'cold'), 0))
    from public.tenant_permit_counts c
    where c.tenant_id = p_tenant_id and c.state = 'inbox'
      and c.source_id = any (array(select jsonb_array_elements_text(v_profile -> 'cities')))));
end
$$;
