#!/usr/bin/env bash
# The home dashboard. The three home functions as the owner, median of each,
# on the demo company (goal ≤ 15 ms) and in the largest company of
# bench/scale.sql (50,000 customers; goal ≤ 100 ms); then the page in
# Debian's Chromium on the demo company, from navigation to every panel
# painted, beside the slowest of its reads alone (goal: at most 1.5 times
# that read plus one paint).
# A throwaway cluster and server, like ./gx test; nothing of `./gx run` is touched.
set -euo pipefail
GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

RUNS=${GX_BENCH_RUNS:-21}
PAGE_RUNS=${GX_BENCH_PAGE_RUNS:-9}
COMPANIES=${GX_BENCH_COMPANIES:-1000}
CUSTOMERS=${GX_BENCH_CUSTOMERS:-1000000}
LARGEST=${GX_BENCH_LARGEST:-50000}

dir=$(mktemp -d /tmp/gx-bench-home.XXXXXX)
chmod 755 "$dir"
root="$dir/pg"
port=$(gx_free_port)
preview=""
cleanup() {
  [ -z "$preview" ] || kill "$preview" 2>/dev/null || true
  gx_server_stop "$dir/server"
  gx_pg_stop "$root"
  rm -rf "$dir"
}
trap cleanup EXIT

# A key and secret of its own, never the ones of `./gx run`.
GX_PUBLISHABLE_KEY="sb_publishable_$(gx_random_token 24)"
GX_JWT_SECRET=$(gx_random_hex 48)
export GX_PUBLISHABLE_KEY GX_JWT_SECRET
gx_pg_init "$root"
gx_pg_start "$root" "$port" fsync=off synchronous_commit=off full_page_writes=off shared_buffers=256MB \
  maintenance_work_mem=256MB max_wal_size=4GB
gx_psql "$root" "$port" postgres -c "create database bench" >/dev/null
gx_db_prepare "$root" "$port" bench seed >/dev/null

# ---------------------------------------------------------------- the page

if [ -x /usr/bin/chromium ] && [ -x "$GX_SERVER_BIN" ]; then
  page_port=$(gx_free_port)
  export GX_ALLOWED_ORIGINS="http://127.0.0.1:$page_port"
  gx_server_start "$root" "$port" bench 0 "$dir/server" >/dev/null
  (
    cd "$GX_ROOT/apps/admin"
    VITE_GX_BACKEND_URL=$GX_SERVER_URL VITE_GX_PUBLISHABLE_KEY=$GX_PUBLISHABLE_KEY VITE_GX_MODE=test \
      node "$GX_ROOT/node_modules/vite/bin/vite.js" build --logLevel warn --outDir "$dir/page" --emptyOutDir
  )
  (cd "$GX_ROOT/apps/admin" && exec node "$GX_ROOT/node_modules/vite/bin/vite.js" preview --outDir "$dir/page" \
    --host 127.0.0.1 --port "$page_port" --strictPort --bypass-lock >"$dir/preview.log" 2>&1) &
  preview=$!
  for _ in $(seq 1 300); do gx_port_busy "$page_port" && break; sleep 0.1; done
  gx_port_busy "$page_port" || { cat "$dir/preview.log"; gx_die "vite preview did not start"; }
  GX_SEED_PASSWORD=$GX_SEED_PASSWORD node "$GX_ROOT/bench/home-page.mjs" "http://127.0.0.1:$page_port/" "$PAGE_RUNS" ||
    gx_warn "the page timing failed"
  kill "$preview" 2>/dev/null || true
  preview=""
  gx_server_stop "$dir/server"
else
  echo "home page: skipped (needs /usr/bin/chromium and the built gx-backend)"
fi

# ---------------------------------------------------------------- the functions

echo "filling: $COMPANIES companies, $CUSTOMERS customers, the largest with $LARGEST"
start=$(date +%s)
gx_psql "$root" "$port" bench -v companies="$COMPANIES" -v customers="$CUSTOMERS" -v largest="$LARGEST" \
  -f "$GX_ROOT/bench/scale.sql" >/dev/null
echo "filled in $(($(date +%s) - start)) s"

gx_psql "$root" "$port" bench >/dev/null <<'SQL'
-- Median run time of a statement in milliseconds, for the current role.
create function public.bench_median_ms(p_sql text, p_runs integer) returns numeric
language plpgsql
as $$
declare
  v_times numeric[] := '{}';
  v_start timestamptz;
begin
  for i in 0 .. p_runs loop
    v_start := clock_timestamp();
    execute p_sql;
    if i > 0 then -- the first run warms up
      v_times := v_times || extract(epoch from clock_timestamp() - v_start) * 1000;
    end if;
  end loop;
  return (select round(percentile_cont(0.5) within group (order by t)::numeric, 2) from unnest(v_times) t);
end
$$;
grant execute on function public.bench_median_ms(text, integer) to authenticated;
SQL

as_user() { # user-id
  printf "set local role authenticated; select set_config('request.jwt.claims', '{\"sub\": \"%s\", \"role\": \"authenticated\"}', true);" "$1"
}
median() { # user sql -> ms
  local sql=${2//\'/\'\'}
  gx_psql "$root" "$port" bench -tA -c "begin" -c "$(as_user "$1")" \
    -c "select public.bench_median_ms('$sql', $RUNS)" -c "rollback" | grep -E '^[0-9.]+$' | tail -n1
}
answers() { # user tenant -> what each call answers, once, so a refusal cannot pass for speed
  gx_psql "$root" "$port" bench -tA -c "begin" -c "$(as_user "$1")" \
    -c "select public.admin_home('$2', now()) ->> 'projects'" \
    -c "select public.admin_home_hours('$2') ->> 'unapproved_count'" \
    -c "select public.admin_home_field('$2') ->> 'safety' is not null" -c "rollback" | grep -vE '^(BEGIN|SET|ROLLBACK|)$' |
    grep -v '"role"' | tr '\n' ' '
}

demo_tenant=a1000000-0000-4000-8000-000000000000
demo_owner=a0000000-0000-4000-8000-000000000001
largest_tenant=$(gx_psql "$root" "$port" bench -tA -c "select tenant_id from public.scale_companies where n = 1")
largest_owner=$(gx_psql "$root" "$port" bench -tA -c "select md5('user-1-1')::uuid")
day_start="(date_trunc('day', now() at time zone 'America/Vancouver') at time zone 'America/Vancouver')"

printf '\n%-34s %12s %12s\n' "call as the owner ($RUNS runs, median)" "demo, ms" "largest, ms"
for company in demo largest; do
  tenant_var="${company}_tenant" owner_var="${company}_owner"
  echo "$company company answers: $(answers "${!owner_var}" "${!tenant_var}")"
done
for call in admin_home admin_home_hours admin_home_field; do
  args="'$demo_tenant'" largest_args="'$largest_tenant'"
  if [ "$call" = admin_home ]; then args+=", $day_start" largest_args+=", $day_start"; fi
  demo_ms=$(median "$demo_owner" "select public.$call($args)")
  largest_ms=$(median "$largest_owner" "select public.$call($largest_args)")
  printf '%-34s %12s %12s   goal ≤ 15 / ≤ 100 ms: %s\n' "$call" "$demo_ms" "$largest_ms" \
    "$(awk -v d="$demo_ms" -v l="$largest_ms" 'BEGIN { print (d <= 15 && l <= 100 ? "met" : "not met") }')"
done
