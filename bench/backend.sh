# gx-backend against the same statements over libpq directly: one row by id
# under row security, keep-alive, side by side in one run.
set -uo pipefail
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"
cd "$GX_ROOT"

seconds=${GX_BENCH_SECONDS:-10}
connections=${GX_BENCH_CONNECTIONS:-32}
cmake --build "$GX_BUILD_DIR" --target gx-backend gx-direct-bench -j "${GX_JOBS:-1}" >/dev/null || exit 1
command -v wrk >/dev/null || gx_die "wrk is not installed (./gx setup installs it)."

dir=$(mktemp -d /tmp/gx-bench.XXXXXX)
chmod 755 "$dir"
pgroot="$dir/pg"
pgport=$(gx_free_port)
cleanup() {
  gx_server_stop "$dir/server"
  gx_pg_stop "$pgroot"
  rm -rf "$dir"
}
trap cleanup EXIT

gx_pg_init "$pgroot"
gx_pg_start "$pgroot" "$pgport" fsync=off synchronous_commit=off
gx_psql "$pgroot" "$pgport" postgres -c "create database bench" >/dev/null
gx_db_prepare "$pgroot" "$pgport" bench >/dev/null || exit 1
password=$(gx_random_token 12)
gx_psql "$pgroot" "$pgport" bench -v password="$password" >/dev/null <<'SQL'
insert into auth.users (email, encrypted_password)
  values ('bench@example.test', extensions.crypt(:'password', extensions.gen_salt('bf', 6)));
create table bench_items (
  id uuid primary key default gen_random_uuid(),
  owner_id uuid not null,
  name text not null,
  amount_cents bigint not null
);
alter table bench_items enable row level security;
create policy "owners read their items" on bench_items for select to authenticated
  using (owner_id = (select auth.uid()));
insert into bench_items (owner_id, name, amount_cents)
  select (select id from auth.users where email = 'bench@example.test'), 'item ' || n, n * 100
  from generate_series(1, 10000) n;
analyze bench_items;
SQL

GX_PUBLISHABLE_KEY="sb_publishable_$(gx_random_token 24)"
GX_JWT_SECRET=$(gx_random_hex 48)
export GX_PUBLISHABLE_KEY GX_JWT_SECRET
mkdir -p "$dir/server"
gx_server_start "$pgroot" "$pgport" bench 0 "$dir/server" || exit 1

answer=$(curl -s "$GX_SERVER_URL/auth/v1/token?grant_type=password" -H "apikey: $GX_PUBLISHABLE_KEY" \
  -H 'Content-Type: application/json' -d "{\"email\":\"bench@example.test\",\"password\":\"$password\"}")
token=$(printf '%s' "$answer" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(JSON.parse(s).access_token))')
claims=$(printf '%s' "$token" | cut -d. -f2 | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(Buffer.from(s.trim(),"base64url").toString()))')
row=$(gx_psql "$pgroot" "$pgport" bench -tAc "select id from bench_items order by name limit 1 offset 500")
url="$GX_SERVER_URL/rest/v1/bench_items?select=id,name,amount_cents&id=eq.$row"
check=$(curl -s "$url" -H "apikey: $GX_PUBLISHABLE_KEY" -H "Authorization: Bearer $token")
case "$check" in *"$row"*) ;; *) gx_die "the benchmark read did not answer its row: $check" ;; esac

# The machine is shared, so the two sides take turns for a few rounds and the
# totals are compared.
rounds=${GX_BENCH_ROUNDS:-3}
echo "GET of one row by id under row security; $connections connections, ${seconds}s a side, $rounds rounds"
server_total=0 direct_total=0
for round in $(seq 1 "$rounds"); do
  server_rate=$(wrk -t2 -c"$connections" -d"${seconds}s" -H "apikey: $GX_PUBLISHABLE_KEY" \
    -H "Authorization: Bearer $token" "$url" | awk '/Requests\/sec/ {printf "%.0f", $2}')
  direct_rate=$("$GX_BUILD_DIR/backend/server/bench/gx-direct-bench" "$(gx_db_url "$pgroot" "$pgport" bench)" \
    8 "$seconds" "$claims" "$row") || gx_die "the direct libpq run failed"
  awk -v r="$round" -v s="$server_rate" -v d="$direct_rate" \
    'BEGIN { printf "round %d: gx-backend %d requests/s, libpq directly %d transactions/s, ratio %.2f\n", r, s, d, s / d }'
  server_total=$((server_total + server_rate))
  direct_total=$((direct_total + direct_rate))
done
echo "gx-backend (wrk):        $((server_total / rounds)) requests/s"
echo "libpq directly (8 conn): $((direct_total / rounds)) transactions/s"
awk -v s="$server_total" -v d="$direct_total" 'BEGIN { printf "ratio server/direct:     %.2f\n", s / d }'
