#!/usr/bin/env bash
# The hours area's heavy calls as the signed-in office, over a company with a
# year of hours for 40 people beside a second company: saving a full week of
# 30 people, the summary of a bi-weekly period of 40 people, and its export.
# Each run is undone before the next, so every run does the same work.
# Prints the median of each beside its goal.
# A throwaway cluster, like ./gx test; nothing of `./gx run` is touched.
set -euo pipefail
GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

RUNS=${GX_BENCH_RUNS:-20}

dir=$(mktemp -d /tmp/gx-bench-hours.XXXXXX)
chmod 755 "$dir"
root="$dir/pg"
port=$(gx_free_port)
cleanup() {
  gx_pg_stop "$root"
  rm -rf "$dir"
}
trap cleanup EXIT

gx_pg_init "$root"
gx_pg_start "$root" "$port" fsync=off synchronous_commit=off full_page_writes=off shared_buffers=256MB
gx_psql "$root" "$port" postgres -c "create database bench" >/dev/null
gx_db_prepare "$root" "$port" bench seed >/dev/null

echo "filling: 40 people with a year of hours in Alder Ridge Builders, 40 in Birchwood Contracting"
gx_psql "$root" "$port" bench <<'SQL'
-- Only the bench's own hours: the demo's, dated from today, would add people
-- and lines to the measured period depending on the day it runs.
delete from public.hours_audit_log;
delete from public.time_export_entries;
delete from public.time_entries;
delete from public.time_exports;

-- 40 crew in each company, on each company's first project.
insert into auth.users (id, email)
select format('f%s000000-0000-4000-8000-%s', c.letter, lpad(n::text, 12, '0'))::uuid,
  format('crew%s.%s@example.test', n, c.letter)
from (values ('a'), ('b')) c (letter), generate_series(1, 40) n;
insert into public.memberships (id, tenant_id, user_id, role)
select format('%s2000000-0000-4000-8000-%s', c.letter, lpad((1000 + n)::text, 12, '0'))::uuid,
  format('%s1000000-0000-4000-8000-000000000000', c.letter)::uuid,
  format('f%s000000-0000-4000-8000-%s', c.letter, lpad(n::text, 12, '0'))::uuid, 'worker'
from (values ('a'), ('b')) c (letter), generate_series(1, 40) n;
insert into public.profiles (tenant_id, member_id, user_id, display_name)
select m.tenant_id, m.id, m.user_id, 'Crew ' || right(m.id::text, 4)
from public.memberships m where right(m.id::text, 12)::bigint > 1000;
insert into public.project_assignments (tenant_id, member_id, project_id)
select m.tenant_id, m.id, (left(m.tenant_id::text, 1) || '3000000-0000-4000-8000-000000000001')::uuid
from public.memberships m where right(m.id::text, 12)::bigint > 1000;
insert into public.hours_people (tenant_id, member_id, employee_code)
select m.tenant_id, m.id, 'EMP-' || right(m.id::text, 4)
from public.memberships m where right(m.id::text, 12)::bigint > 1000;

-- Weekdays of 2025-11-01 to 2026-11-30: 7 to 11 hours, every fifth day on
-- Maple Lane as well; everything approved and, before the measured period
-- (2026-11-08 to 2026-11-21), exported.
insert into public.time_exports (id, tenant_id, period_start, period_end, entry_count, total_hours)
values ('a9000000-0000-4000-8000-00000000be01', 'a1000000-0000-4000-8000-000000000000', '2025-11-01', '2026-11-07', 0, 0),
  ('b9000000-0000-4000-8000-00000000be01', 'b1000000-0000-4000-8000-000000000000', '2025-11-01', '2026-11-07', 0, 0);
insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source, export_id)
select m.tenant_id, m.id, (left(m.tenant_id::text, 1) || '3000000-0000-4000-8000-00000000000' || p.n)::uuid, d::date,
  case when p.n = 1 then 7 + (extract(doy from d)::integer + right(m.id::text, 2)::integer) % 17 * 0.25 else 2 end,
  'approved', 'office',
  case when d < '2026-11-08' then (left(m.tenant_id::text, 1) || '9000000-0000-4000-8000-00000000be01')::uuid end
from public.memberships m
cross join generate_series(date '2025-11-01', date '2026-11-30', interval '1 day') d
cross join (values (1), (2)) p (n)
where right(m.id::text, 12)::bigint > 1000 and extract(dow from d) between 1 and 5
  and (p.n = 1 or (m.tenant_id::text like 'a%' and extract(day from d)::integer % 5 = 0));
vacuum analyze;

-- Median run time of a statement, in milliseconds, for the current role;
-- each run is undone, so the next one finds the same rows.
create function public.bench_median_ms(p_sql text, p_runs integer) returns numeric
language plpgsql
as $$
declare
  v_times numeric[] := '{}';
  v_start timestamptz;
  v_ms numeric;
begin
  for i in 0 .. p_runs loop
    begin
      v_start := clock_timestamp();
      execute p_sql;
      v_ms := extract(epoch from clock_timestamp() - v_start) * 1000;
      raise exception using errcode = 'GX001';
    exception
      when sqlstate 'GX001' then
        null;
    end;
    if i > 0 then -- the first run warms up
      v_times := v_times || v_ms;
    end if;
  end loop;
  return (select round(percentile_cont(0.5) within group (order by t)::numeric, 2) from unnest(v_times) t);
end
$$;
grant execute on function public.bench_median_ms(text, integer) to authenticated;
SQL

# A week of 30 people as the grid sends it: every day of 2026-11-22 to
# 2026-11-28 that has no line yet, none on another project.
week=$(gx_psql "$root" "$port" bench -tA -c "
  select jsonb_agg(jsonb_build_object('member_id', m.id, 'project_id', 'a3000000-0000-4000-8000-000000000001',
    'work_date', d::date, 'hours', 8 + (n % 9) * 0.25, 'note', case when n % 7 = 0 then 'Rain, then framing' end))
  from (select m.id, row_number() over (order by m.id) as n from public.memberships m
        where m.tenant_id = 'a1000000-0000-4000-8000-000000000000' and right(m.id::text, 12)::bigint > 1000
        order by m.id limit 30) m
  cross join generate_series(date '2026-11-22', date '2026-11-28', interval '1 day') d")
gx_psql "$root" "$port" bench -c "delete from public.time_entries where work_date between '2026-11-22' and '2026-11-28'" >/dev/null
week=${week//\'/\'\'}

tenant="'a1000000-0000-4000-8000-000000000000'"
declare -a names=(
  "hours_save, a week of 30 people"
  "hours_period_summary, 40 people, 2 weeks"
  "hours_export of that period"
)
declare -a goals=(50 30 100)
declare -a queries=(
  "select public.hours_save($tenant, '$week')"
  "select public.hours_period_summary($tenant, '2026-11-08')"
  "select public.hours_export($tenant, '2026-11-08')"
)

as_office="set local role authenticated;
select set_config('request.jwt.claims', '{\"sub\": \"a0000000-0000-4000-8000-000000000002\", \"role\": \"authenticated\"}', true);"

# What each call answers, once, so a refusal cannot pass for speed.
check=$(gx_psql "$root" "$port" bench -tA -c "begin" -c "$as_office" \
  -c "select (${queries[0]#select }) ->> 'saved'" \
  -c "select jsonb_array_length((${queries[1]#select }) -> 'people')" \
  -c "select (${queries[2]#select }) ->> 'entry_count'" -c "rollback" | grep -E '^[0-9]+$' | tr '\n' ' ')
echo "one run answers: saved, people, exported lines = $check(expected 210 40 480)"

median() { # sql [role setting] -> median ms, as the office unless told
  local sql=${1//\'/\'\'}
  gx_psql "$root" "$port" bench -tA -c "begin" -c "${2:-$as_office}" \
    -c "select public.bench_median_ms('$sql', $RUNS)" -c "rollback" | grep -E '^[0-9.]+$' | tail -n1
}

# A shared machine's speed changes from minute to minute, so each call is
# also given as a multiple of the plain work under it, measured in the same
# run: writing the week's 210 lines with one plain insert (for the save and
# the export), and reading the period's lines with a plain select.
plain_insert=$(median "insert into public.time_entries (tenant_id, member_id, project_id, work_date, hours, status, source)
  select $tenant, c.member_id, c.project_id, c.work_date, c.hours, 'approved', 'office'
  from jsonb_to_recordset('$week') as c(member_id uuid, project_id uuid, work_date date, hours numeric)" "reset role")
plain_select=$(median "select * from public.time_entries where tenant_id = $tenant and work_date between '2026-11-08' and '2026-11-21'")
declare -a references=("$plain_insert" "$plain_select" "$plain_insert")
printf '\n%-42s %12s %10s %10s  %s\n' "call ($RUNS runs, median)" "office, ms" "goal, ms" "× plain" ""
printf '%-42s %12s\n' "plain insert of the week's 210 lines" "$plain_insert" "plain select of the period's lines" "$plain_select"
for i in "${!names[@]}"; do
  ms=$(median "${queries[$i]}")
  printf '%-42s %12s %10s %10s  %s\n' "${names[$i]}" "$ms" "≤ ${goals[$i]}" \
    "$(awk -v a="$ms" -v r="${references[$i]}" 'BEGIN { if (r > 0) printf "%.1f", a / r; else print "-" }')" \
    "$(awk -v a="$ms" -v g="${goals[$i]}" 'BEGIN { print (a <= g ? "met" : "not met") }')"
done
