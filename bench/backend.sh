# gx-backend against the same statements over libpq directly, side by side
# in one run: one row by id under row security, the projects list read as
# the page sends it, and the project form's save (an RPC). For each: requests
# a second, the 99th percentile and the ratio of the server to direct.
set -uo pipefail
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"
cd "$GX_ROOT"

seconds=${GX_BENCH_SECONDS:-10}
connections=${GX_BENCH_CONNECTIONS:-32}
rounds=${GX_BENCH_ROUNDS:-3}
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
echo "loading the demo company (a minute or so)"
gx_db_prepare "$pgroot" "$pgport" bench seed >/dev/null || exit 1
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
analyze;
SQL

GX_PUBLISHABLE_KEY="sb_publishable_$(gx_random_token 24)"
GX_JWT_SECRET=$(gx_random_hex 48)
export GX_PUBLISHABLE_KEY GX_JWT_SECRET
mkdir -p "$dir/server"
gx_server_start "$pgroot" "$pgport" bench 0 "$dir/server" || exit 1
db_url=$(gx_db_url "$pgroot" "$pgport" bench)

json_field() { node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(String(JSON.parse(s)[process.argv[1]]??"")))' "$1"; }
# An access token, and its claims as the direct side sets them.
sign_in() { # email password
  local answer
  answer=$(curl -s "$GX_SERVER_URL/auth/v1/token?grant_type=password" -H "apikey: $GX_PUBLISHABLE_KEY" \
    -H 'Content-Type: application/json' -d "{\"email\":\"$1\",\"password\":\"$2\"}")
  token=$(printf '%s' "$answer" | json_field access_token)
  [ -n "$token" ] || gx_die "the benchmark could not sign in as $1: $answer"
  claims=$(printf '%s' "$token" | cut -d. -f2 | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(Buffer.from(s.trim(),"base64url").toString()))')
}

# Stops the benchmark unless the server's answer to a request holds `expected`.
expect_answer() { # what expected path [curl arguments...]
  local what=$1 expected=$2 path=$3 answer
  shift 3
  answer=$(curl -s "$GX_SERVER_URL$path" -H "apikey: $GX_PUBLISHABLE_KEY" -H "Authorization: Bearer $token" "$@")
  case "$answer" in *"$expected"*) ;; *) gx_die "$what: $answer" ;; esac
}

# wrk's 99th percentile in milliseconds.
p99_ms() { awk '$1 == "99%" { v = $2; u = v; sub(/[0-9.]+/, "", u); sub(/[a-z]+$/, "", v);
  printf "%.2f", (u == "us" ? v / 1000 : u == "s" ? v * 1000 : v) }'; }

# One workload: the server under wrk (a URL, optionally a Lua script for the
# request) and the direct side (read TABLE QUERY, or rpc NAME BODIES), in
# turns for a few rounds.
compare() { # title url script direct-kind direct-name direct-input
  local title=$1 url=$2 script=$3 kind=$4 name=$5 input=$6
  local round out s_rate s_p99 d_rate d_p99 s_total=0 d_total=0 s_worst=0 d_worst=0
  local wrk_args=(-t2 -c"$connections" -d"${seconds}s" --latency -H "apikey: $GX_PUBLISHABLE_KEY"
    -H "Authorization: Bearer $token")
  [ -n "$script" ] && wrk_args+=(-s "$script")
  echo
  echo "$title; $connections connections, ${seconds}s a side, $rounds rounds"
  for round in $(seq 1 "$rounds"); do
    out=$(wrk "${wrk_args[@]}" "$url")
    if printf '%s' "$out" | grep -q 'Non-2xx'; then
      printf '%s\n' "$out" >&2
      gx_die "the server answered errors during: $title"
    fi
    s_rate=$(printf '%s' "$out" | awk '/Requests\/sec/ {printf "%.0f", $2}')
    s_p99=$(printf '%s' "$out" | p99_ms)
    read -r d_rate d_p99 < <("$GX_BUILD_DIR/backend/server/bench/gx-direct-bench" "$db_url" 8 "$seconds" \
      "$claims" "$kind" "$name" "$input") || gx_die "the direct libpq run failed: $title"
    awk -v r="$round" -v s="$s_rate" -v sp="$s_p99" -v d="$d_rate" -v dp="$d_p99" 'BEGIN {
      printf "round %d: gx-backend %d requests/s (p99 %s ms), libpq directly %d transactions/s (p99 %s ms), ratio %.2f\n",
        r, s, sp, d, dp, s / d }'
    s_total=$((s_total + s_rate))
    d_total=$((d_total + d_rate))
    s_worst=$(awk -v a="$s_worst" -v b="$s_p99" 'BEGIN { print (b > a ? b : a) }')
    d_worst=$(awk -v a="$d_worst" -v b="$d_p99" 'BEGIN { print (b > a ? b : a) }')
  done
  awk -v s="$s_total" -v d="$d_total" -v n="$rounds" -v sp="$s_worst" -v dp="$d_worst" 'BEGIN {
    printf "  gx-backend (wrk):        %d requests/s, p99 %s ms at worst\n", s / n, sp
    printf "  libpq directly (8 conn): %d transactions/s, p99 %s ms at worst\n", d / n, dp
    printf "  ratio server/direct:     %.2f (goal 0.75)\n", s / d }'
}

# One row by id under row security.
sign_in bench@example.test "$password"
row=$(gx_psql "$pgroot" "$pgport" bench -tAc "select id from bench_items order by name limit 1 offset 500")
query="select=id,name,amount_cents&id=eq.$row"
expect_answer "the benchmark read did not answer its row" "$row" "/rest/v1/bench_items?$query"
compare "GET of one row by id under row security" "$GX_SERVER_URL/rest/v1/bench_items?$query" "" \
  read bench_items "$query"

# The projects list's first page of active projects, as the page reads it,
# by the demo company's owner.
sign_in owner@example.test "$GX_SEED_PASSWORD"
company=$(gx_psql "$pgroot" "$pgport" bench -tAc "select id from tenants where name = 'Alder Ridge Builders'")
query="select=id,tenant_id,name,status,created_at&tenant_id=eq.$company&status=eq.active&order=name.asc,id.asc&limit=51&offset=0"
expect_answer "the projects list read no projects" '"status":"active"' "/rest/v1/projects?$query"
compare "Projects list, first page of active projects" "$GX_SERVER_URL/rest/v1/projects?$query" "" \
  read projects "$query"

# Saving the project form (project and site) of the company's active
# projects in turn, so that saves seldom wait for one row's lock.
bodies=$(gx_psql "$pgroot" "$pgport" bench -v company="$company" -tA <<'SQL'
select json_agg(json_build_object(
  'p_tenant_id', p.tenant_id, 'p_project_id', p.id,
  'p_project', json_build_object('name', p.name, 'customer_id', p.customer_id, 'start_date', p.start_date,
    'end_date', p.end_date, 'on_hold', p.on_hold, 'color', p.color, 'permit_number', p.permit_number,
    'notes', p.notes),
  'p_site_id', s.id,
  'p_site', json_build_object('name', s.name, 'address_parts', s.address_parts, 'site_address', s.site_address,
    'contact_name', s.contact_name, 'contact_phone', s.contact_phone, 'site_contact', s.site_contact,
    'known_hazards', s.known_hazards)))
from (select * from projects where tenant_id = :'company' and status = 'active' order by name limit 8) p
join project_sites s on s.project_id = p.id
SQL
)
[ -n "$bodies" ] || gx_die "the demo company has no active projects with sites to save"
first=$(printf '%s' "$bodies" | node -e 'let s="";process.stdin.on("data",d=>s+=d).on("end",()=>process.stdout.write(JSON.stringify(JSON.parse(s)[0])))')
expect_answer "project_save did not save" '"project": true' /rest/v1/rpc/project_save \
  -H 'Content-Type: application/json' --data-raw "$first"
script="$dir/project_save.lua"
printf '%s' "$bodies" | node -e '
let s = "";
process.stdin.on("data", (d) => (s += d)).on("end", () => {
  const bodies = JSON.parse(s).map((b) => JSON.stringify(JSON.stringify(b)));
  process.stdout.write(`wrk.method = "POST"
wrk.headers["Content-Type"] = "application/json"
local bodies = { ${bodies.join(",\n")} }
local n = 0
request = function()
  n = n + 1
  return wrk.format(nil, nil, nil, bodies[(n % #bodies) + 1])
end
`);
});' >"$script"
compare "project_save of the project form, $(printf '%s' "$bodies" | grep -o '"p_project_id"' | wc -l) projects in turn" \
  "$GX_SERVER_URL/rest/v1/rpc/project_save" "$script" rpc project_save "$bodies"
