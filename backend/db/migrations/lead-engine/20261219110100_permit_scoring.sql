-- Scoring permits for companies, recording a feed's scan, and the scan
-- schedule. These are the rules a scheduler runs: the local server calls them
-- and a hosted deployment runs the same ones from its own scheduler.

-- ---------------------------------------------------------------- scoring

-- Scores permits for lead profiles (without `p_reasons`, the reasons are
-- left empty: a count needs none). `p_profiles` is a JSON array of profiles
-- in the shape of a `lead_profiles` row (tenant_id, preset, cities,
-- min_value_cents, include_keywords, exclude_keywords, hot_at, warm_at), so a
-- preview can score a profile that is not stored. A permit is scored for a
-- profile only when the profile lists its feed.
--
-- Points: the stage, the declared value and the units as the profile's
-- preset counts them, and each of the profile's words found in the permit's
-- text. A word that hides a permit, or a declared value under the city's
-- minimum, makes it `hidden`. Words are matched once per word over all the
-- permits, not once per company, so scoring a scan for many companies costs
-- little more than for one.
create function app.permit_scores(p_profiles jsonb, p_permit_ids uuid[], p_reasons boolean default true)
returns table (tenant_id uuid, permit_id uuid, tier text, score integer, reasons jsonb)
language sql stable parallel safe
set search_path = ''
as $$
  with prof as materialized (
    select (x ->> 'tenant_id')::uuid as tenant_id, x -> 'cities' as cities, x -> 'min_value_cents' as minimums,
      coalesce(x -> 'include_keywords', '{}') as include, coalesce(x -> 'exclude_keywords', '[]') as exclude,
      array(select jsonb_object_keys(coalesce(x -> 'include_keywords', '{}'))) as include_words,
      array(select jsonb_array_elements_text(coalesce(x -> 'exclude_keywords', '[]'))) as exclude_words,
      pr.id as preset,
      (x ->> 'hot_at')::integer as hot_at, (x ->> 'warm_at')::integer as warm_at
    from jsonb_array_elements(coalesce(p_profiles, '[]')) x
    join public.lead_presets pr on pr.id = coalesce(x ->> 'preset', 'custom')
  ),
  permit as (
    select p.id, p.source_id, p.stage, p.value_cents, p.units, p.rebuild_issued, p.match_text
    from public.permits p where p.id = any (p_permit_ids)
  ),
  -- Materialized, so each word is looked for once per permit, not once per
  -- company and permit.
  words as materialized (
    select distinct w.word
    from prof f
    cross join lateral (
      select k as word from jsonb_object_keys(f.include) k
      union all
      select e from jsonb_array_elements_text(f.exclude) e
    ) w
  ),
  -- Each permit with the words of any profile found in it.
  -- Each permit with the words of any profile found in it, and the points
  -- of its stage, value and units by each preset in use (they depend on the
  -- preset and the permit alone, so they are worked out once for both).
  found as materialized (
    select p.id, p.source_id, p.value_cents,
      coalesce((select array_agg(w.word) from words w where strpos(p.match_text, ' ' || w.word || ' ') > 0), '{}')
        as words,
      (select jsonb_object_agg(pr.id, jsonb_build_object('total', b.total, 'reasons', b.reasons))
       -- Only the presets in use; "offset 0" keeps the filter before the work.
       from (select * from public.lead_presets pr0 where pr0.id in (select f.preset from prof f) offset 0) pr
       cross join lateral (
         select coalesce(sum(x.points), 0)::integer as total,
           jsonb_agg(jsonb_build_object('label', x.label, 'points', x.points) order by x.ord)
             filter (where p_reasons) as reasons
         from (
           select 1 as ord,
             case when p.stage = 'demolition' and p.rebuild_issued then 'Demolition with a rebuild permit issued'
               when p.stage = 'demolition' then 'Demolition (future rebuild)'
               when p.stage = 'application' then 'Development application'
               else 'Building permit' end as label,
             coalesce((pr.stage_points ->> case when p.stage = 'demolition' and p.rebuild_issued then 'rebuild'
               else p.stage end)::integer, 0) as points
           union all
           select * from (
             select 2, 'Declared value ' || to_char((t ->> 0)::bigint / 100, 'FM$999,999,999,990') || ' or more',
               (t ->> 1)::integer
             from jsonb_array_elements(pr.value_points) t
             where p.value_cents >= (t ->> 0)::bigint
             order by (t ->> 0)::bigint desc limit 1
           ) v
           union all
           select * from (
             select 3, (t ->> 0) || ' units or more', (t ->> 1)::integer
             from jsonb_array_elements(pr.unit_points) t
             where p.units >= (t ->> 0)::integer
             order by (t ->> 0)::integer desc limit 1
           ) u
         ) x
       ) b) as base
    from permit p
  ),
  pair as (
    select f.tenant_id, f.include, f.include_words, f.exclude_words, f.hot_at, f.warm_at,
      coalesce((f.minimums ->> p.source_id)::numeric, 0) as min_value,
      p.id, p.value_cents, p.words, (p.base -> f.preset ->> 'total')::integer as base_total,
      p.base -> f.preset -> 'reasons' as base_reasons
    from prof f
    join found p on f.cities ? p.source_id
  ),
  scored as materialized (
    select pr.tenant_id, pr.id as permit_id, pr.hot_at, pr.warm_at, pr.value_cents, pr.min_value,
      case when pr.words && pr.exclude_words then (select min(w) from unnest(pr.words) w where w = any (pr.exclude_words))
        end as hidden_by,
      pr.base_total + coalesce(k.total, 0) as total,
      pr.base_reasons || coalesce(k.reasons, '[]') as reasons
    from pair pr
    left join lateral (
      select sum(x.points)::integer as total,
        jsonb_agg(jsonb_build_object('label', '“' || x.word || '”', 'points', x.points)
          order by x.points desc, x.word) filter (where p_reasons) as reasons
      from (select w as word, (pr.include ->> w)::integer as points from unnest(pr.words) w where pr.include ? w) x
    ) k on pr.words && pr.include_words
  )
  select s.tenant_id, s.permit_id,
    case
      when s.hidden_by is not null or (s.min_value > 0 and s.value_cents < s.min_value) then 'hidden'
      when s.total >= s.hot_at then 'hot'
      when s.total >= s.warm_at then 'warm'
      else 'cold'
    end,
    greatest(s.total, 0),
    case
      when s.hidden_by is not null
        then jsonb_build_array(jsonb_build_object('label', 'Hidden by the word “' || s.hidden_by || '”', 'points', 0))
          || s.reasons
      when s.min_value > 0 and s.value_cents < s.min_value
        then jsonb_build_array(jsonb_build_object('label', 'Under your minimum value for this city', 'points', 0))
          || s.reasons
      else s.reasons
    end
  from scored s
$$;

-- Scores permits for the companies given (null: every company with a
-- profile) and keeps the result, leaving each company's state of the permit
-- (in the inbox, saved, dismissed) as it is. Answers how many were written.
create function app.score_permits(p_tenant_ids uuid[], p_permit_ids uuid[])
returns integer
language plpgsql volatile security definer
set search_path = ''
set plan_cache_mode = force_custom_plan
as $$
declare
  v_count integer;
begin
  insert into public.tenant_permits as tp (tenant_id, permit_id, source_id, tier, score, reasons, scored_at)
  select s.tenant_id, s.permit_id, p.source_id, s.tier, s.score, s.reasons, now()
  from app.permit_scores(
    (select jsonb_agg(to_jsonb(lp)) from public.lead_profiles lp
     where p_tenant_ids is null or lp.tenant_id = any (p_tenant_ids)),
    p_permit_ids) s
  join public.permits p on p.id = s.permit_id
  on conflict (tenant_id, permit_id) do update
    set tier = excluded.tier, score = excluded.score, reasons = excluded.reasons, scored_at = excluded.scored_at
    where (tp.tier, tp.score, tp.reasons) is distinct from (excluded.tier, excluded.score, excluded.reasons);
  get diagnostics v_count = row_count;
  return v_count;
end
$$;

-- ---------------------------------------------------------------- scans

-- A date from outside text, or null when it names no real day.
create function app.try_date(p_text text) returns date
language plpgsql immutable parallel safe
set search_path = ''
as $$
begin
  if p_text is null or p_text !~ '^\d{4}-\d{2}-\d{2}$' then
    return null;
  end if;
  return case when p_text::date between date '2000-01-01' and date '2100-01-01' then p_text::date end;
exception when others then
  return null;
end
$$;

-- Records one scan of a feed, all of it or nothing. With `p_error` the feed
-- could not be read: it keeps its permits, and is `delayed` once 24 hours
-- have passed without a good scan. Otherwise `p_permits` is every row the
-- reader understood, in the shape the readers give (external_id,
-- permit_number, address, issued_on, applied_on, stage, value_cents, units,
-- zone_code, work_description, builder_business, property_use, source_url,
-- raw) and `p_skipped` the rows it could not read ({row, reason}). A row
-- whose fields do not fit is skipped here too, with its reason. One permit
-- is kept per feed and external id (the permit number, and the revision
-- where the feed has one); a permit whose published data changed is updated
-- and scored again, and the copies on saved leads stay as they were. New
-- permits are scored for every company whose profile lists the feed.
-- `p_at` is the scan's time by the scanner's clock.
create function app.permit_scan_record(p_source_id text, p_at timestamptz, p_rows_read integer, p_permits jsonb,
  p_skipped jsonb, p_error text)
returns jsonb
language plpgsql volatile security definer
set search_path = ''
set plan_cache_mode = force_custom_plan
as $$
declare
  v_source public.permit_sources%rowtype;
  v_new uuid[];
  v_changed uuid[];
  v_rebuilt uuid[];
  v_skipped jsonb := coalesce(p_skipped, '[]');
  v_skipped_count integer;
  v_scored integer := 0;
begin
  select * into v_source from public.permit_sources where id = p_source_id for update;
  if not found then
    raise exception 'There is no permit feed %.', p_source_id using errcode = 'P0002';
  end if;
  if p_at is null then
    raise exception 'A scan needs its time.' using errcode = '22023';
  end if;
  if jsonb_typeof(v_skipped) <> 'array' then
    raise exception 'The skipped rows must be a list.' using errcode = '22023';
  end if;

  if p_error is not null then
    insert into public.permit_scans (source_id, started_at, ok, rows_read, rows_skipped, skipped, error)
    values (p_source_id, p_at, false, greatest(coalesce(p_rows_read, 0), 0), jsonb_array_length(v_skipped),
      (select coalesce(jsonb_agg(e), '[]') from (select e from jsonb_array_elements(v_skipped) e limit 50) s),
      left(p_error, 1000));
    update public.permit_sources
    set last_scan_at = p_at, last_error = left(p_error, 1000), failing_since = coalesce(failing_since, p_at),
      state = case
        when not enabled then 'off'
        when coalesce(last_success_at, failing_since, p_at) <= p_at - interval '24 hours' then 'delayed'
        else state end
    where id = p_source_id;
    return jsonb_build_object('ok', false, 'error', left(p_error, 1000));
  end if;

  if p_permits is null or jsonb_typeof(p_permits) <> 'array' then
    raise exception 'The permits read must be a list.' using errcode = '22023';
  end if;

  -- Two scans in one transaction (a test, or a scheduler's batch) each
  -- start afresh.
  if to_regclass('pg_temp.scan_rows') is not null then
    drop table pg_temp.scan_rows, pg_temp.scan_permits;
  end if;
  create temporary table scan_rows on commit drop as
  select r.ord, r.row, r.external_id, r.permit_number, r.address, app.try_date(r.issued_on) as issued_on,
    app.try_date(r.applied_on) as applied_on, r.stage, r.value_cents, r.units, r.zone_code, r.work_description,
    r.builder_business, r.property_use, r.source_url, r.raw,
    case
      when r.external_id is null or char_length(r.external_id) not between 1 and 200 then 'no permit number'
      when r.permit_number is null or char_length(r.permit_number) not between 1 and 100 then 'no permit number'
      when r.address is null or char_length(btrim(r.address)) not between 1 and 300 then 'no address'
      when coalesce(app.try_date(r.issued_on), app.try_date(r.applied_on)) is null then 'no readable date'
      when r.stage is null or r.stage not in ('build', 'demolition', 'application') then 'an unknown stage'
      when r.value_cents < 0 or r.units < 0 then 'a negative value or number of units'
      when char_length(r.work_description) > 4000 or char_length(r.builder_business) > 200
        or char_length(r.zone_code) > 40 or char_length(r.property_use) > 300 then 'a field that is too long'
      when r.source_url is not null and (r.source_url !~ '^https?://' or char_length(r.source_url) > 1000)
        then 'a page address that is not a web address'
      when r.raw is not null and jsonb_typeof(r.raw) <> 'object' then 'unreadable published fields'
    end as problem
  from jsonb_array_elements(p_permits) with ordinality as e(item, ord)
  cross join lateral jsonb_to_record(case when jsonb_typeof(e.item) = 'object' then e.item else '{}' end) as r0(
    external_id text, permit_number text, address text, issued_on text, applied_on text, stage text,
    value_cents bigint, units integer, zone_code text, work_description text, builder_business text,
    property_use text, source_url text, raw jsonb, "row" integer)
  cross join lateral (select e.ord, r0.*) r;

  v_skipped := v_skipped || coalesce((select jsonb_agg(jsonb_build_object('row', coalesce(s.row, s.ord), 'reason', s.problem)
    order by s.ord) from pg_temp.scan_rows s where s.problem is not null), '[]');
  v_skipped_count := jsonb_array_length(v_skipped);

  -- The same permit twice in one export: the later row is the newer.
  create temporary table scan_permits on commit drop as
  select distinct on (s.external_id) s.*,
    md5(jsonb_build_array(s.permit_number, btrim(s.address), s.issued_on, s.applied_on, s.stage, s.value_cents, s.units,
      s.zone_code, s.work_description, s.builder_business, s.property_use, s.source_url)::text) as published
  from pg_temp.scan_rows s where s.problem is null
  order by s.external_id, s.ord desc;

  with written as (
    insert into public.permits as p (source_id, external_id, permit_number, address, city, issued_on, applied_on,
      stage, value_cents, units, zone_code, work_description, builder_business, property_use, source_url, raw,
      match_text, address_key, published, first_seen_at)
    select p_source_id, s.external_id, s.permit_number, btrim(s.address), v_source.city,
      coalesce(s.issued_on, s.applied_on), s.applied_on, s.stage, s.value_cents, s.units, nullif(btrim(s.zone_code), ''),
      nullif(btrim(s.work_description), ''), nullif(btrim(s.builder_business), ''), nullif(btrim(s.property_use), ''),
      s.source_url, s.raw, app.permit_match_text(array[s.work_description, s.property_use]),
      app.permit_address_key(s.address), s.published, p_at
    from pg_temp.scan_permits s
    on conflict (source_id, external_id) do update
      set permit_number = excluded.permit_number, address = excluded.address, issued_on = excluded.issued_on,
        applied_on = excluded.applied_on, stage = excluded.stage, value_cents = excluded.value_cents,
        units = excluded.units, zone_code = excluded.zone_code, work_description = excluded.work_description,
        builder_business = excluded.builder_business, property_use = excluded.property_use,
        source_url = excluded.source_url, raw = excluded.raw, match_text = excluded.match_text,
        address_key = excluded.address_key, published = excluded.published
      where p.published is distinct from excluded.published
    returning p.id, (p.xmax = 0) as inserted
  )
  select coalesce(array_agg(id) filter (where inserted), '{}'), coalesce(array_agg(id) filter (where not inserted), '{}')
  into v_new, v_changed
  from written;

  -- A demolition whose lot has a building permit is a rebuild, whichever of
  -- the two arrived first.
  with touched as (
    select p.address_key from public.permits p
    where p.id = any (v_new || v_changed) and p.address_key <> ''
  ),
  flagged as (
    update public.permits d
    set rebuild_issued = exists (
      select 1 from public.permits b
      where b.source_id = d.source_id and b.address_key = d.address_key and b.stage = 'build')
    where d.source_id = p_source_id and d.stage = 'demolition' and d.address_key in (select address_key from touched)
      and d.rebuild_issued is distinct from exists (
        select 1 from public.permits b
        where b.source_id = d.source_id and b.address_key = d.address_key and b.stage = 'build')
    returning d.id
  )
  select coalesce(array_agg(id), '{}') into v_rebuilt from flagged;

  if cardinality(v_new) + cardinality(v_changed) + cardinality(v_rebuilt) > 0 then
    v_scored := app.score_permits(null, v_new || v_changed || v_rebuilt);
  end if;

  insert into public.permit_scans (source_id, started_at, ok, rows_read, rows_new, rows_updated, rows_skipped, skipped)
  values (p_source_id, p_at, true, greatest(coalesce(p_rows_read, 0), 0), cardinality(v_new), cardinality(v_changed),
    v_skipped_count,
    (select coalesce(jsonb_agg(e), '[]') from (select e from jsonb_array_elements(v_skipped) e limit 50) s));
  update public.permit_sources
  set last_scan_at = p_at, last_success_at = p_at, last_error = null, failing_since = null,
    state = case when enabled then 'ok' else 'off' end
  where id = p_source_id;

  return jsonb_build_object('ok', true, 'rows_read', greatest(coalesce(p_rows_read, 0), 0), 'new', cardinality(v_new),
    'updated', cardinality(v_changed), 'skipped', v_skipped_count, 'scored', v_scored);
end
$$;

-- ---------------------------------------------------------------- schedule

-- The scan times, in Pacific time: the inbox tells users of scans at 6 am,
-- noon and 6 pm.
create function app.permit_scan_times() returns time[]
language sql immutable parallel safe
set search_path = ''
as $$ select array[time '06:00', time '12:00', time '18:00'] $$;

-- The first scan time after `p_after`.
create function app.permit_next_scan_at(p_after timestamptz, p_times time[] default null)
returns timestamptz
language sql stable parallel safe
set search_path = ''
as $$
  select min((d::date + t) at time zone 'America/Vancouver')
  from generate_series((p_after at time zone 'America/Vancouver')::date,
    (p_after at time zone 'America/Vancouver')::date + 1, interval '1 day') d
  cross join unnest(coalesce(p_times, app.permit_scan_times())) t
  where (d::date + t) at time zone 'America/Vancouver' > p_after
$$;

-- The feeds to scan at `p_now`: every enabled feed not scanned since the
-- last scan time, so a server that was stopped at 6 am scans when it starts.
create function app.permit_feeds_due(p_now timestamptz, p_times time[] default null)
returns table (id text, city text, format text, feed_url text, field_map jsonb, page_url text, applications boolean)
language sql stable
set search_path = ''
as $$
  select s.id, s.city, s.format, s.feed_url, s.field_map, s.page_url, s.applications
  from public.permit_sources s
  where s.enabled
    and (s.last_scan_at is null or s.last_scan_at < (
      select max((d::date + t) at time zone 'America/Vancouver')
      from generate_series((p_now at time zone 'America/Vancouver')::date - 1,
        (p_now at time zone 'America/Vancouver')::date, interval '1 day') d
      cross join unnest(coalesce(p_times, app.permit_scan_times())) t
      where (d::date + t) at time zone 'America/Vancouver' <= p_now))
  order by s.id
$$;

revoke execute on function app.permit_scores(jsonb, uuid[], boolean), app.score_permits(uuid[], uuid[]), app.try_date(text),
  app.permit_scan_record(text, timestamptz, integer, jsonb, jsonb, text), app.permit_scan_times(),
  app.permit_next_scan_at(timestamptz, time[]), app.permit_feeds_due(timestamptz, time[]) from public;
grant execute on function app.permit_scores(jsonb, uuid[], boolean), app.score_permits(uuid[], uuid[]), app.try_date(text),
  app.permit_scan_record(text, timestamptz, integer, jsonb, jsonb, text), app.permit_scan_times(),
  app.permit_next_scan_at(timestamptz, time[]), app.permit_feeds_due(timestamptz, time[]) to service_role;
