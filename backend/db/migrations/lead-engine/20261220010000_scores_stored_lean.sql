-- A scan scores its new permits for every company that watches their feeds:
-- with a thousand companies that is over a hundred thousand company rows in
-- one transaction. Each row now holds only what sorts and counts the inbox
-- (tier, score, feed) and the version of the profile it was scored with; the
-- reasons are worked out again, from that version, for the permits a page
-- shows. The inbox's counts are kept per company, feed, state and tier as
-- the rows change, so a page never counts thousands of rows.

-- ---------------------------------------------------------------- profile versions

-- Every profile a company scored with, as scoring reads it. A new version is
-- kept whenever a scoring field of the profile changes.
create table public.lead_profile_versions (
  id bigint generated always as identity primary key,
  tenant_id uuid not null,
  profile jsonb not null,
  created_at timestamptz not null default now(),
  constraint fk_lead_profile_versions_tenant_id foreign key (tenant_id) references public.tenants (id) on delete cascade,
  constraint chk_lead_profile_versions_profile check (jsonb_typeof(profile) = 'object')
);
create index idx_lead_profile_versions_tenant_id_id on public.lead_profile_versions (tenant_id, id desc);
alter table public.lead_profile_versions enable row level security;
revoke all on public.lead_profile_versions from anon, authenticated;

create function app.lead_profile_version_keep() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  if tg_op = 'UPDATE' and (new.preset, new.cities, new.min_value_cents, new.include_keywords, new.exclude_keywords,
      new.hot_at, new.warm_at) is not distinct from (old.preset, old.cities, old.min_value_cents, old.include_keywords,
      old.exclude_keywords, old.hot_at, old.warm_at) then
    return null;
  end if;
  insert into public.lead_profile_versions (tenant_id, profile)
  values (new.tenant_id, jsonb_build_object('tenant_id', new.tenant_id, 'preset', new.preset,
    'cities', to_jsonb(new.cities), 'min_value_cents', new.min_value_cents, 'include_keywords', new.include_keywords,
    'exclude_keywords', to_jsonb(new.exclude_keywords), 'hot_at', new.hot_at, 'warm_at', new.warm_at));
  return null;
end
$$;

create trigger trg_lead_profiles_version after insert or update on public.lead_profiles
  for each row execute function app.lead_profile_version_keep();

insert into public.lead_profile_versions (tenant_id, profile)
select lp.tenant_id, jsonb_build_object('tenant_id', lp.tenant_id, 'preset', lp.preset, 'cities', to_jsonb(lp.cities),
  'min_value_cents', lp.min_value_cents, 'include_keywords', lp.include_keywords,
  'exclude_keywords', to_jsonb(lp.exclude_keywords), 'hot_at', lp.hot_at, 'warm_at', lp.warm_at)
from public.lead_profiles lp;

-- ---------------------------------------------------------------- the company rows

-- `profile_version` is the version a row was scored with; a row without one
-- keeps its reasons in `reasons`.
alter table public.tenant_permits add column profile_version bigint;

-- The company and the permit are checked by the functions that write these
-- rows (they take both from the profiles and permits they score); a key
-- check per row cost more than the scoring itself. Deleting a company or a
-- permit still deletes its rows, once per statement.
alter table public.tenant_permits drop constraint fk_tenant_permits_tenant_id,
  drop constraint fk_tenant_permits_permit_id;

create function app.tenant_permits_drop_deleted() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if tg_table_name = 'tenants' then
    delete from public.tenant_permits tp using gone g where tp.tenant_id = g.id;
  else
    delete from public.tenant_permits tp
    where tp.permit_id in (select g.id from gone g)
      -- The company's key comes first in every other index: name them all.
      and tp.tenant_id in (select t.id from public.tenants t);
  end if;
  return null;
end
$$;
revoke execute on function app.tenant_permits_drop_deleted() from public;

create trigger trg_tenants_drop_tenant_permits after delete on public.tenants
  referencing old table as gone for each statement execute function app.tenant_permits_drop_deleted();
create trigger trg_permits_drop_tenant_permits after delete on public.permits
  referencing old table as gone for each statement execute function app.tenant_permits_drop_deleted();

-- The scorer names each row's feed; only other writers need it looked up.
drop trigger trg_tenant_permits_source_id on public.tenant_permits;
create trigger trg_tenant_permits_source_id before insert on public.tenant_permits
  for each row when (new.source_id is null) execute function app.tenant_permit_source();

-- A new row is in the inbox: only saved and dismissed rows are listed by the
-- time of their change.
drop index public.idx_tenant_permits_tenant_id_state_changed_at;
create index idx_tenant_permits_tenant_id_state_changed_at
  on public.tenant_permits (tenant_id, state, state_changed_at desc, permit_id) include (source_id)
  where state <> 'inbox';
-- Rows are found by company first; a permit's rows by the company list.
drop index public.idx_tenant_permits_permit_id;

-- ---------------------------------------------------------------- counts

create table public.tenant_permit_counts (
  tenant_id uuid not null,
  state text not null,
  tier text not null,
  source_id text not null,
  n integer not null,
  constraint pk_tenant_permit_counts primary key (tenant_id, state, tier, source_id)
);
alter table public.tenant_permit_counts enable row level security;
revoke all on public.tenant_permit_counts from anon, authenticated;

-- Keeps the counts in step with the rows, in the same transaction, once per
-- statement. Counts are changed in key order, so two writers never wait on
-- each other in a circle.
create function app.tenant_permit_counts_keep() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
begin
  if tg_op = 'INSERT' then
    insert into public.tenant_permit_counts as c (tenant_id, state, tier, source_id, n)
    select r.tenant_id, r.state, r.tier, r.source_id, count(*)
    from new_rows r group by 1, 2, 3, 4 order by 1, 2, 3, 4
    on conflict (tenant_id, state, tier, source_id) do update set n = c.n + excluded.n;
  elsif tg_op = 'DELETE' then
    insert into public.tenant_permit_counts as c (tenant_id, state, tier, source_id, n)
    select r.tenant_id, r.state, r.tier, r.source_id, -count(*)
    from old_rows r group by 1, 2, 3, 4 order by 1, 2, 3, 4
    on conflict (tenant_id, state, tier, source_id) do update set n = c.n + excluded.n;
  else
    insert into public.tenant_permit_counts as c (tenant_id, state, tier, source_id, n)
    select d.tenant_id, d.state, d.tier, d.source_id, sum(d.n)
    from (
      select r.tenant_id, r.state, r.tier, r.source_id, 1 as n from new_rows r
      union all
      select r.tenant_id, r.state, r.tier, r.source_id, -1 from old_rows r
    ) d
    group by 1, 2, 3, 4 having sum(d.n) <> 0 order by 1, 2, 3, 4
    on conflict (tenant_id, state, tier, source_id) do update set n = c.n + excluded.n;
  end if;
  return null;
end
$$;
revoke execute on function app.tenant_permit_counts_keep() from public;

create trigger trg_tenant_permits_count_insert after insert on public.tenant_permits
  referencing new table as new_rows for each statement execute function app.tenant_permit_counts_keep();
create trigger trg_tenant_permits_count_update after update on public.tenant_permits
  referencing old table as old_rows new table as new_rows for each statement
  execute function app.tenant_permit_counts_keep();
create trigger trg_tenant_permits_count_delete after delete on public.tenant_permits
  referencing old table as old_rows for each statement execute function app.tenant_permit_counts_keep();

insert into public.tenant_permit_counts (tenant_id, state, tier, source_id, n)
select tp.tenant_id, tp.state, tp.tier, tp.source_id, count(*) from public.tenant_permits tp group by 1, 2, 3, 4;

-- ---------------------------------------------------------------- preset words

-- Most companies score with a preset's words. The words of every preset
-- found in a permit are kept with the permit when it is read, so scoring
-- looks up only the words a company added itself in the permit's text.
create function app.preset_words() returns text[]
language sql stable
set search_path = ''
as $$
  select coalesce(array_agg(distinct w.word order by w.word), '{}')
  from (
    select k as word from public.lead_presets p cross join lateral jsonb_object_keys(p.include_keywords) k
    union all
    select e from public.lead_presets p cross join lateral unnest(p.exclude_keywords) e
  ) w
$$;

-- The words of `p_words` found in a permit's match text, as whole words.
create function app.words_found(p_match_text text, p_words text[]) returns text[]
language sql immutable parallel safe
set search_path = ''
as $$
  select coalesce(array_agg(w order by w), '{}') from unnest(p_words) w
  where strpos(p_match_text, ' ' || w || ' ') > 0
$$;

alter table public.permits add column preset_words text[] not null default '{}';

create function app.permit_preset_words() returns trigger
language plpgsql
set search_path = ''
as $$
begin
  new.preset_words := app.words_found(new.match_text, app.preset_words());
  return new;
end
$$;
create trigger trg_permits_preset_words before insert or update of match_text on public.permits
  for each row execute function app.permit_preset_words();

-- A change of the presets' words finds them again in every permit.
create function app.permits_find_preset_words() returns trigger
language plpgsql
security definer
set search_path = ''
as $$
declare
  v_words text[] := app.preset_words();
begin
  update public.permits p set preset_words = app.words_found(p.match_text, v_words)
  where p.preset_words is distinct from app.words_found(p.match_text, v_words);
  return null;
end
$$;
create trigger trg_lead_presets_find_words after insert or update or delete on public.lead_presets
  for each statement execute function app.permits_find_preset_words();

update public.permits p set preset_words = app.words_found(p.match_text, app.preset_words());

revoke execute on function app.preset_words(), app.words_found(text, text[]), app.permit_preset_words(),
  app.permits_find_preset_words() from public;

-- ---------------------------------------------------------------- scoring

-- The tier and score `app.permit_scores` gives, without the reasons, for
-- many companies at once. Every word any profile uses is looked for once per
-- permit; the words found become a bit string per permit, and each profile's
-- words a few bit strings (the words that hide, and the words of each binary
-- digit of their points), so a company's score of a permit is a handful of
-- bit operations instead of a walk over its words. Without `p_permit_ids`,
-- the permits are those of the profiles' feeds issued on `p_since` or later.
create function app.permit_tiers(p_profiles jsonb, p_permit_ids uuid[], p_since date default null)
returns table (tenant_id uuid, permit_id uuid, source_id text, tier text, score integer)
language plpgsql stable parallel safe
set search_path = ''
as $$
#variable_conflict use_column
begin
  -- One profile (a preview, a company's re-scoring): its points are summed
  -- from the words found; bit strings pay off only for many profiles.
  if jsonb_array_length(coalesce(p_profiles, '[]')) = 1 then
    return query
  with prof as materialized (
    select x.n, (x.p ->> 'tenant_id')::uuid as tenant_id, (x.p ->> 'hot_at')::integer as hot_at,
      (x.p ->> 'warm_at')::integer as warm_at, x.p -> 'cities' as cities, x.p -> 'min_value_cents' as minimums,
      coalesce(x.p -> 'include_keywords', '{}') as include, coalesce(x.p -> 'exclude_keywords', '[]') as exclude,
      pr.id as preset,
      -- Stage points by stage number: build, demolition, rebuild, application.
      array[coalesce((pr.stage_points ->> 'build')::integer, 0), coalesce((pr.stage_points ->> 'demolition')::integer, 0),
        coalesce((pr.stage_points ->> 'rebuild')::integer, 0), coalesce((pr.stage_points ->> 'application')::integer, 0)]
        as stage_points,
      -- Value and unit thresholds lowest first, with their points, for width_bucket.
      array(select (t ->> 0)::bigint from jsonb_array_elements(pr.value_points) t order by 1) as value_at,
      array(select (t ->> 1)::integer from jsonb_array_elements(pr.value_points) t order by (t ->> 0)::bigint)
        as value_points,
      array(select (t ->> 0)::integer from jsonb_array_elements(pr.unit_points) t order by 1) as units_at,
      array(select (t ->> 1)::integer from jsonb_array_elements(pr.unit_points) t order by (t ->> 0)::integer)
        as unit_points
    from jsonb_array_elements(coalesce(p_profiles, '[]')) with ordinality as x (p, n)
    join public.lead_presets pr on pr.id = coalesce(x.p ->> 'preset', 'custom')
  ),
  prof_city as materialized (
    select distinct f.n, c.source_id, coalesce((f.minimums ->> c.source_id)::numeric, 0) as min_value
    from prof f cross join lateral jsonb_array_elements_text(f.cities) as c (source_id)
  ),
  prof_word as materialized (
    select f.n, k.key as word, (k.value #>> '{}')::integer as points
    from prof f cross join lateral jsonb_each(f.include) k
    union all
    select f.n, e.word, 0
    from prof f cross join lateral jsonb_array_elements_text(f.exclude) as e (word)
  ),
  permit as materialized (
    select p.id, p.source_id, p.value_cents, p.units, p.match_text, p.preset_words, p.stage, p.rebuild_issued
    from public.permits p where p_permit_ids is not null and p.id = any (p_permit_ids)
    union all
    select p.id, p.source_id, p.value_cents, p.units, p.match_text, p.preset_words, p.stage, p.rebuild_issued
    from public.permits p
    where p_permit_ids is null and p.source_id in (select pc.source_id from prof_city pc) and p.issued_on >= p_since
  ),
  -- Each word with its points and whether it hides a permit.
  word as materialized (
    select pw.word, ' ' || pw.word || ' ' as pattern, split_part(pw.word, ' ', 1) as head,
      strpos(pw.word, ' ') = 0 as single, coalesce(sum(pw.points) filter (where pw.points > 0), 0)::integer as points,
      bool_or(pw.points = 0) as hides, pw.word = any (app.preset_words()) as kept
    from prof_word pw
    group by pw.word
  ),
  -- A preset's word is found in the permit's kept words. Any other word is
  -- found when the permit's text has its first part as a word and, for a
  -- word of several parts, the whole of it; each part is looked up once, so
  -- each word is found once.
  found as (
    select h.id, sum(h.points)::integer as points, bool_or(h.hides) as hidden
    from (
      select p.id, w.points, w.hides
      from permit p cross join lateral unnest(p.preset_words) as k (word)
      join word w on w.word = k.word and w.kept
      union all
      select p.id, w.points, w.hides
      from permit p
      cross join lateral (select distinct t.part from unnest(string_to_array(btrim(p.match_text), ' ')) as t (part)) t
      join word w on w.head = t.part and not w.kept
      where (w.single or strpos(p.match_text, w.pattern) > 0) and exists (select 1 from word o where not o.kept)
    ) h
    group by h.id
  ),
  pair as (
    select f.tenant_id, p.id as permit_id, p.source_id, f.hot_at, f.warm_at,
      pc.min_value > 0 and p.value_cents < pc.min_value as under_minimum,
      coalesce(w.hidden, false) as hidden,
      f.stage_points[case p.stage when 'build' then 1 when 'demolition' then case when p.rebuild_issued then 3 else 2 end
          when 'application' then 4 end]
        + coalesce(f.value_points[width_bucket(p.value_cents, f.value_at)], 0)
        + coalesce(f.unit_points[width_bucket(p.units, f.units_at)], 0) + coalesce(w.points, 0) as total
    from prof f
    join prof_city pc on pc.n = f.n
    join permit p on p.source_id = pc.source_id
    left join found w on w.id = p.id
  )
  select s.tenant_id, s.permit_id, s.source_id,
    case
      when s.hidden or s.under_minimum then 'hidden'
      when s.total >= s.hot_at then 'hot'
      when s.total >= s.warm_at then 'warm'
      else 'cold'
    end,
    greatest(s.total, 0)
  from pair s;
    return;
  end if;

  return query
  with prof as materialized (
    select x.n, (x.p ->> 'tenant_id')::uuid as tenant_id, (x.p ->> 'hot_at')::integer as hot_at,
      (x.p ->> 'warm_at')::integer as warm_at, x.p -> 'cities' as cities, x.p -> 'min_value_cents' as minimums,
      coalesce(x.p -> 'include_keywords', '{}') as include, coalesce(x.p -> 'exclude_keywords', '[]') as exclude,
      pr.id as preset,
      -- Stage points by stage number: build, demolition, rebuild, application.
      array[coalesce((pr.stage_points ->> 'build')::integer, 0), coalesce((pr.stage_points ->> 'demolition')::integer, 0),
        coalesce((pr.stage_points ->> 'rebuild')::integer, 0), coalesce((pr.stage_points ->> 'application')::integer, 0)]
        as stage_points,
      -- Value and unit thresholds lowest first, with their points, for width_bucket.
      array(select (t ->> 0)::bigint from jsonb_array_elements(pr.value_points) t order by 1) as value_at,
      array(select (t ->> 1)::integer from jsonb_array_elements(pr.value_points) t order by (t ->> 0)::bigint)
        as value_points,
      array(select (t ->> 0)::integer from jsonb_array_elements(pr.unit_points) t order by 1) as units_at,
      array(select (t ->> 1)::integer from jsonb_array_elements(pr.unit_points) t order by (t ->> 0)::integer)
        as unit_points
    from jsonb_array_elements(coalesce(p_profiles, '[]')) with ordinality as x (p, n)
    join public.lead_presets pr on pr.id = coalesce(x.p ->> 'preset', 'custom')
  ),
  prof_city as materialized (
    select distinct f.n, c.source_id, coalesce((f.minimums ->> c.source_id)::numeric, 0) as min_value
    from prof f cross join lateral jsonb_array_elements_text(f.cities) as c (source_id)
  ),
  -- Companies on a preset share its words: each set of words is matched
  -- once, whatever the number of companies using it.
  prof_set as materialized (
    select f.n, dense_rank() over (order by f.include, f.exclude)::integer as ws from prof f
  ),
  word_set as materialized (
    select distinct on (s.ws) s.ws, f.include, f.exclude from prof_set s join prof f on f.n = s.n order by s.ws
  ),
  set_word as materialized (
    select s.ws, k.key as word, (k.value #>> '{}')::integer as points
    from word_set s cross join lateral jsonb_each(s.include) k
    union all
    select s.ws, e.word, 0
    from word_set s cross join lateral jsonb_array_elements_text(s.exclude) as e (word)
  ),
  permit as materialized (
    select p.id, p.source_id, p.value_cents, p.units, p.match_text, p.preset_words, p.stage, p.rebuild_issued
    from public.permits p where p_permit_ids is not null and p.id = any (p_permit_ids)
    union all
    select p.id, p.source_id, p.value_cents, p.units, p.match_text, p.preset_words, p.stage, p.rebuild_issued
    from public.permits p
    where p_permit_ids is null and p.source_id in (select pc.source_id from prof_city pc) and p.issued_on >= p_since
  ),
  word as materialized (
    select w.word, ' ' || w.word || ' ' as pattern, split_part(w.word, ' ', 1) as head, strpos(w.word, ' ') = 0 as single,
      w.word = any (app.preset_words()) as kept
    from (select distinct sw.word from set_word sw) w
  ),
  -- A preset's word is found in the permit's kept words. Any other word is
  -- found when the permit's text has its first part as a word and, for a
  -- word of several parts, the whole of it; each part is looked up once, so
  -- each word is found once.
  hit as materialized (
    select p.id, w.word
    from permit p cross join lateral unnest(p.preset_words) as k (word)
    join word w on w.word = k.word and w.kept
    union all
    select p.id, w.word
    from permit p
    cross join lateral (select distinct t.part from unnest(string_to_array(btrim(p.match_text), ' ')) as t (part)) t
    join word w on w.head = t.part and not w.kept
    where (w.single or strpos(p.match_text, w.pattern) > 0) and exists (select 1 from word o where not o.kept)
  ),
  -- The words found in any of the permits, numbered from 0.
  found_word as materialized (
    select h.word, (row_number() over (order by h.word) - 1)::integer as i from (select distinct word from hit) h
  ),
  zero as materialized (
    select repeat('0', greatest(count(*)::integer, 1))::varbit as zero from found_word
  ),
  permit_bits as materialized (
    select p.id, p.source_id, p.value_cents, p.units,
      case p.stage when 'build' then 1 when 'demolition' then case when p.rebuild_issued then 3 else 2 end
        when 'application' then 4 end as stage,
      coalesce(h.bits, z.zero) as bits
    from permit p
    cross join zero z
    left join (
      select h.id, bit_or(set_bit(z.zero, fw.i, 1)) as bits
      from hit h join found_word fw on fw.word = h.word cross join zero z
      group by h.id
    ) h on h.id = p.id
  ),
  -- A set's words as bit strings: those that hide, and those of each binary
  -- digit of their points (1 to 10: four digits).
  set_bits as materialized (
    select s.ws, coalesce(b.hide, z.zero) as hide, coalesce(b.b1, z.zero) as b1, coalesce(b.b2, z.zero) as b2,
      coalesce(b.b4, z.zero) as b4, coalesce(b.b8, z.zero) as b8, z.zero
    from word_set s
    cross join zero z
    left join (
      select sw.ws, bit_or(set_bit(z.zero, fw.i, 1)) filter (where sw.points = 0) as hide,
        bit_or(set_bit(z.zero, fw.i, 1)) filter (where sw.points & 1 = 1) as b1,
        bit_or(set_bit(z.zero, fw.i, 1)) filter (where sw.points & 2 = 2) as b2,
        bit_or(set_bit(z.zero, fw.i, 1)) filter (where sw.points & 4 = 4) as b4,
        bit_or(set_bit(z.zero, fw.i, 1)) filter (where sw.points & 8 = 8) as b8
      from set_word sw
      join found_word fw on fw.word = sw.word
      cross join zero z
      group by sw.ws
    ) b on b.ws = s.ws
  ),
  -- Each profile's feeds with its set of words and preset.
  prof_key as materialized (
    select pc.source_id, pc.min_value, s.ws, f.preset, f.tenant_id, f.hot_at, f.warm_at
    from prof_city pc join prof f on f.n = pc.n join prof_set s on s.n = pc.n
  ),
  -- The points of each permit by each set of words and preset in use for
  -- its feed: the words found, and the stage, value and units.
  combo as materialized (
    select k.ws, k.preset, p.id, p.source_id, p.value_cents, p.bits & b.hide <> b.zero as hidden,
      case when p.bits = b.zero then 0 else bit_count(p.bits & b.b1)::integer + 2 * bit_count(p.bits & b.b2)::integer
        + 4 * bit_count(p.bits & b.b4)::integer + 8 * bit_count(p.bits & b.b8)::integer end
        + f.stage_points[p.stage] + coalesce(f.value_points[width_bucket(p.value_cents, f.value_at)], 0)
        + coalesce(f.unit_points[width_bucket(p.units, f.units_at)], 0) as points
    from (select distinct k.ws, k.preset, k.source_id from prof_key k) k
    join permit_bits p on p.source_id = k.source_id
    join set_bits b on b.ws = k.ws
    join (select distinct on (f.preset) f.preset, f.stage_points, f.value_at, f.value_points, f.units_at, f.unit_points
      from prof f order by f.preset) f on f.preset = k.preset
  ),
  pair as (
    select k.tenant_id, c.id as permit_id, c.source_id, k.hot_at, k.warm_at,
      k.min_value > 0 and c.value_cents < k.min_value as under_minimum, c.hidden, c.points as total
    from prof_key k
    join combo c on c.ws = k.ws and c.preset = k.preset and c.source_id = k.source_id
  )
  select s.tenant_id, s.permit_id, s.source_id,
    case
      when s.hidden or s.under_minimum then 'hidden'
      when s.total >= s.hot_at then 'hot'
      when s.total >= s.warm_at then 'warm'
      else 'cold'
    end,
    greatest(s.total, 0)
  from pair s;
end
$$;

-- Scores permits for the companies given (null: every company with a
-- profile) with each one's latest profile and keeps the result, leaving each
-- company's state of the permit (in the inbox, saved, dismissed) as it is.
-- Answers how many rows were written. A row is written only when its tier,
-- score or profile changed. Without `p_permit_ids`, the permits are those
-- of the companies' feeds issued on `p_since` or later. `p_new` says the
-- permits were added in this transaction, so no company has a row of them
-- yet and none is looked for.
drop function app.score_permits(uuid[], uuid[]);
create function app.score_permits(p_tenant_ids uuid[], p_permit_ids uuid[], p_since date default null,
  p_new boolean default false)
returns integer
language plpgsql volatile security definer
set search_path = ''
set plan_cache_mode = force_custom_plan
as $$
declare
  v_count integer;
begin
  -- One scoring at a time: a scan and a company's re-scoring never add the
  -- same row twice.
  perform pg_advisory_xact_lock(hashtext('app.score_permits'));
  with version as materialized (
    select distinct on (v.tenant_id) v.tenant_id, v.id, v.profile
    from public.lead_profile_versions v
    join public.lead_profiles lp on lp.tenant_id = v.tenant_id
    where p_tenant_ids is null or v.tenant_id = any (p_tenant_ids)
    order by v.tenant_id, v.id desc
  ),
  scored as materialized (
    select s.tenant_id, s.permit_id, s.source_id, s.tier, s.score, v.id as version, tp.permit_id is not null as known,
      (tp.tier, tp.score, tp.profile_version) is distinct from (s.tier, s.score, v.id) as differs
    from app.permit_tiers((select jsonb_agg(v.profile) from version v), p_permit_ids, p_since) s
    join version v on v.tenant_id = s.tenant_id
    left join lateral (
      select t.permit_id, t.tier, t.score, t.profile_version from public.tenant_permits t
      where not p_new and t.tenant_id = s.tenant_id and t.permit_id = s.permit_id) tp on true
  ),
  changed as (
    update public.tenant_permits tp
    set tier = s.tier, score = s.score, profile_version = s.version, reasons = '[]', scored_at = now()
    from scored s
    where s.known and s.differs and tp.tenant_id = s.tenant_id and tp.permit_id = s.permit_id
    returning 1
  ),
  added as (
    insert into public.tenant_permits (tenant_id, permit_id, source_id, tier, score, profile_version)
    select s.tenant_id, s.permit_id, s.source_id, s.tier, s.score, s.version
    from scored s
    where not s.known
    order by s.tenant_id, s.permit_id
    returning 1
  )
  select (select count(*) from changed) + (select count(*) from added) into v_count;
  return v_count;
end
$$;

-- ---------------------------------------------------------------- reasons

-- The same scoring, planned once per session: a page's reasons are worked
-- out on every inbox read, and planning the statement anew each time cost
-- more than running it for 25 permits. Its shape does not depend on the
-- values given, so one plan serves every call.
create or replace function app.permit_scores(p_profiles jsonb, p_permit_ids uuid[], p_reasons boolean default true)
returns table (tenant_id uuid, permit_id uuid, tier text, score integer, reasons jsonb)
language plpgsql stable parallel safe
set search_path = ''
set plan_cache_mode = force_generic_plan
as $$
#variable_conflict use_column
begin
  return query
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
  from scored s;
end
$$;

-- The reasons of a company's rows, worked out from the profile version each
-- was scored with; a row without a version keeps its stored reasons.
create function app.tenant_permit_reasons(p_tenant_id uuid, p_permit_ids uuid[])
returns table (permit_id uuid, reasons jsonb)
language plpgsql stable
set search_path = ''
set plan_cache_mode = force_generic_plan
as $$
#variable_conflict use_column
begin
  return query
  with row_version as materialized (
    select tp.permit_id, tp.profile_version, tp.reasons
    from public.tenant_permits tp
    where tp.tenant_id = p_tenant_id and tp.permit_id = any (p_permit_ids)
  )
  select r.permit_id, r.reasons from row_version r where r.profile_version is null
  union all
  select s.permit_id, s.reasons
  from (select distinct r.profile_version from row_version r where r.profile_version is not null) rv
  join public.lead_profile_versions v on v.id = rv.profile_version and v.tenant_id = p_tenant_id
  cross join lateral app.permit_scores(jsonb_build_array(v.profile),
    array(select r.permit_id from row_version r where r.profile_version = rv.profile_version)) s;
end
$$;

revoke execute on function app.permit_tiers(jsonb, uuid[], date), app.score_permits(uuid[], uuid[], date, boolean),
  app.tenant_permit_reasons(uuid, uuid[]) from public;
grant execute on function app.permit_tiers(jsonb, uuid[], date), app.score_permits(uuid[], uuid[], date, boolean),
  app.tenant_permit_reasons(uuid, uuid[]) to service_role;

-- ---------------------------------------------------------------- scans

-- A scan scores its new permits without looking for company rows of them.
create or replace function app.permit_scan_record(p_source_id text, p_at timestamptz, p_rows_read integer, p_permits jsonb,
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

  -- New permits were added just now: no company has a row of them yet.
  if cardinality(v_new) > 0 then
    v_scored := app.score_permits(null, v_new, null, true);
  end if;
  if cardinality(v_changed) + cardinality(v_rebuilt) > 0 then
    v_scored := v_scored + app.score_permits(null, array(
      select distinct x from unnest(v_changed || v_rebuilt) x where x <> all (v_new)));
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
