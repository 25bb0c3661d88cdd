#!/usr/bin/env bash
# Row security at scale: one company with 1,000,000 customers beside a second
# company, the list page's queries as the signed-in owner under row security,
# beside the same queries run without it. Prints the median of each, and with
# GX_BENCH_EXPLAIN=1 the plan of each under row security.
# A throwaway cluster, like ./gx test; nothing of `./gx run` is touched.
set -euo pipefail
GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

ROWS=${GX_BENCH_ROWS:-1000000}
RUNS=${GX_BENCH_RUNS:-10}

dir=$(mktemp -d /tmp/gx-bench-db.XXXXXX)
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

echo "filling: $ROWS customers in Alder Ridge Builders, $((ROWS / 10)) in Birchwood Contracting"
gx_psql "$root" "$port" bench <<SQL
insert into public.customers (tenant_id, name, customer_type, contact_name, contact_email, payment_terms_days)
select c.tenant_id,
  (array['Alder', 'Birch', 'Cedar', 'Maple', 'Spruce', 'Willow', 'Hemlock', 'Larch', 'Poplar', 'Fir'])[1 + n % 10]
    || ' ' || (array['Homes', 'Developments', 'Builders', 'Contracting', 'Properties', 'Renovations', 'Holdings'])[1 + (n / 10) % 7]
    || ' ' || to_char(n, 'FM0000000'),
  (array['general_contractor', 'developer', 'homeowner', 'other'])[1 + n % 4],
  'Contact ' || n, 'contact' || n || '@example.test', 30
from (values ('a1000000-0000-4000-8000-000000000000'::uuid, $ROWS),
             ('b1000000-0000-4000-8000-000000000000'::uuid, $ROWS / 10)) as c (tenant_id, how_many),
  generate_series(1, c.how_many) n;
-- A handful of rows that a rare search finds.
update public.customers set name = 'Quillfeather Carpentry ' || id
where tenant_id = 'a1000000-0000-4000-8000-000000000000' and name like 'Fir Homes 00001%';
vacuum analyze;

-- Median run time of a statement, in milliseconds, for the current role.
create function public.bench_median_ms(p_sql text, p_runs integer) returns numeric
language plpgsql
as \$\$
declare
  v_times numeric[] := '{}';
  v_start timestamptz;
begin
  execute p_sql; -- warm-up
  for i in 1 .. p_runs loop
    v_start := clock_timestamp();
    execute p_sql;
    v_times := v_times || (extract(epoch from clock_timestamp() - v_start) * 1000)::numeric;
  end loop;
  return (select round(percentile_cont(0.5) within group (order by t)::numeric, 2) from unnest(v_times) t);
end
\$\$;
grant execute on function public.bench_median_ms(text, integer) to authenticated;
SQL

# The page's reads: the first page of 51 rows (ordered by name, id), the same
# with a search, and the HEAD count=exact of each.
tenant="tenant_id = 'a1000000-0000-4000-8000-000000000000'"
columns="id,tenant_id,name,customer_type,contact_name,contact_phone,contact_email,billing_address,address_parts,gst_number,payment_terms_days"
declare -a names=(
  "list, first page"
  "list, page 200"
  "list, search 'maple' (common)"
  "list, search 'quill' (rare)"
  "count=exact, whole company"
  "count=exact, search 'maple'"
  "count=exact, search 'quill'"
)
declare -a queries=(
  "select $columns from public.customers where $tenant order by name, id limit 51"
  "select $columns from public.customers where $tenant order by name, id limit 51 offset 9950"
  "select $columns from public.customers where $tenant and name ilike '%maple%' order by name, id limit 51"
  "select $columns from public.customers where $tenant and name ilike '%quill%' order by name, id limit 51"
  "select count(*) from public.customers where $tenant"
  "select count(*) from public.customers where $tenant and name ilike '%maple%'"
  "select count(*) from public.customers where $tenant and name ilike '%quill%'"
)

as_owner="set local role authenticated;
select set_config('request.jwt.claims', '{\"sub\": \"a0000000-0000-4000-8000-000000000001\", \"role\": \"authenticated\"}', true);"

printf '\n%-32s %14s %14s %7s  %s\n' "query ($RUNS runs, median)" "owner, RLS ms" "no RLS ms" "ratio" "goal < 5 ms"
for i in "${!names[@]}"; do
  sql=${queries[$i]//\'/\'\'}
  with_rls=$(gx_psql "$root" "$port" bench -tA -c "begin" -c "$as_owner" \
    -c "select public.bench_median_ms('$sql', $RUNS)" -c "rollback" | grep -E '^[0-9.]+$' | tail -n1)
  without=$(gx_psql "$root" "$port" bench -tA -c "select public.bench_median_ms('$sql', $RUNS)")
  printf '%-32s %14s %14s %7s  %s\n' "${names[$i]}" "$with_rls" "$without" \
    "$(awk -v a="$with_rls" -v b="$without" 'BEGIN { if (b > 0) printf "%.2f", a / b; else print "-" }')" \
    "$(awk -v a="$with_rls" 'BEGIN { print (a < 5 ? "met" : "not met") }')"
  if [ -n "${GX_BENCH_EXPLAIN:-}" ]; then
    gx_psql "$root" "$port" bench -tA -c "begin" -c "$as_owner" \
      -c "explain (analyze, buffers, costs off) ${queries[$i]}" -c "rollback" | sed -n '/^[A-Z ]*->\|^[A-Z]/p' | sed 's/^/    /'
  fi
done

visible=$(gx_psql "$root" "$port" bench -tA -c "begin" -c "$as_owner" \
  -c "select count(*) from public.customers" -c "rollback" | grep -E '^[0-9]+$' | tail -n1)
echo
echo "the owner sees $visible customers in all (expected $((ROWS + 2)): company A's only)"
[ "$visible" -eq $((ROWS + 2)) ]
