# Shared functions of ./gx and of the test suites it runs. Sourced, never run.
# shellcheck shell=bash

GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
GX_STATE=${GX_STATE:-$GX_ROOT/.gx}
GX_BUILD_DIR=${GX_BUILD_DIR:-$GX_ROOT/build}
GX_PG_BIN=${GX_PG_BIN:-/usr/lib/postgresql/15/bin}
GX_DB_NAME=${GX_DB_NAME:-gantrex}
GX_SEED_PASSWORD=${GX_SEED_PASSWORD:-gantrex-dev}
# GX_SERVER_BIN given from outside: a ready server binary, so the C++ build
# is skipped (a page developer testing against a server built elsewhere).
if [ -n "${GX_SERVER_BIN:-}" ]; then
  GX_PREBUILT_SERVER=1
  export GX_SERVER_BIN
else
  GX_PREBUILT_SERVER=""
  GX_SERVER_BIN=$GX_BUILD_DIR/backend/server/gx-backend
fi
export GX_ROOT GX_STATE GX_BUILD_DIR GX_PG_BIN

gx_say() { printf 'gx: %s\n' "$*"; }
gx_warn() { printf 'gx: %s\n' "$*" >&2; }
gx_die() {
  printf 'gx: %s\n' "$*" >&2
  exit 1
}

# Runs a command as the postgres user: initdb and the server refuse root.
gx_as_postgres() {
  if [ "$(id -u)" -eq 0 ]; then
    runuser -u postgres -- "$@"
  else
    sudo -n -u postgres -- "$@"
  fi
}

# True when something already listens on 127.0.0.1:$1.
gx_port_busy() {
  (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null
}

# Prints a port that nothing listens on now. Tests use these so they never
# collide with a running `./gx run` or with each other.
gx_free_port() {
  local port tries=0
  while [ $tries -lt 200 ]; do
    port=$((20000 + RANDOM % 30000))
    if ! gx_port_busy "$port"; then
      echo "$port"
      return 0
    fi
    tries=$((tries + 1))
  done
  gx_die "No free port found on 127.0.0.1."
}

gx_random_hex() { head -c "$1" /dev/urandom | od -An -tx1 | tr -d ' \n'; }
gx_random_token() { head -c "$1" /dev/urandom | base64 | tr '+/' '-_' | tr -d '=\n'; }

# ---------------------------------------------------------------- secrets

# The publishable key and the token secret of the local backend. Made once,
# kept in a file only root can read, never printed except the public key.
gx_secrets_file() { echo "$GX_STATE/secrets.env"; }

gx_ensure_secrets() {
  local file
  file=$(gx_secrets_file)
  mkdir -p "$GX_STATE"
  if [ ! -s "$file" ]; then
    (
      umask 077
      {
        echo "GX_PUBLISHABLE_KEY=sb_publishable_$(gx_random_token 24)"
        echo "GX_JWT_SECRET=$(gx_random_hex 48)"
      } >"$file"
    )
  fi
  # shellcheck disable=SC1090
  . "$file"
  export GX_PUBLISHABLE_KEY GX_JWT_SECRET
}

# ---------------------------------------------------------------- PostgreSQL

# A cluster lives in a folder with data/, sock/ and postgres.log. The postgres
# user must be able to reach it, so a checkout under a closed folder (such as
# /root) keeps its cluster under /var/tmp instead.
gx_pg_root_for_run() {
  local wanted="$GX_STATE/pg" alt
  mkdir -p "$GX_STATE"
  if gx_as_postgres test -x "$GX_STATE" 2>/dev/null; then
    echo "$wanted"
  else
    alt="/var/tmp/gantrex-pg-$(printf '%s' "$GX_ROOT" | sha256sum | cut -c1-12)"
    echo "$alt"
  fi
}

gx_pg_init() { # root
  local root=$1
  if [ -f "$root/data/PG_VERSION" ]; then return 0; fi
  mkdir -p "$root/data" "$root/sock"
  chown -R postgres:postgres "$root"
  chmod 700 "$root/data" "$root/sock"
  if ! gx_as_postgres "$GX_PG_BIN/initdb" -D "$root/data" -U postgres -E UTF8 --locale=C.UTF-8 \
    --auth-local=trust --auth-host=scram-sha-256 >"$root/initdb.log" 2>&1; then
    tail -n 20 "$root/initdb.log" >&2
    gx_die "PostgreSQL could not create its cluster in $root/data (log above)."
  fi
}

gx_pg_running() { # root
  gx_as_postgres "$GX_PG_BIN/pg_ctl" -D "$1/data" status >/dev/null 2>&1
}

# Starts the cluster. Extra settings (such as fsync=off for throwaway test
# clusters) follow the port.
gx_pg_start() { # root port [extra -c settings...]
  local root=$1 port=$2
  shift 2
  # pg_ctl hands -o to a shell of its own: the socket folder is quoted there,
  # so a checkout path with spaces stays one argument.
  local sock=${root//\'/\'\\\'\'}/sock
  local opts="-p $port -k '$sock' -c listen_addresses=127.0.0.1 -c unix_socket_permissions=0700"
  local setting
  for setting in "$@"; do opts="$opts -c $setting"; done
  if gx_pg_running "$root"; then return 0; fi
  if gx_port_busy "$port"; then
    gx_die "Port $port is in use by another program, so PostgreSQL cannot listen there. Stop that program or choose another port with GX_PG_PORT."
  fi
  touch "$root/postgres.log" && chown postgres:postgres "$root/postgres.log"
  if ! gx_as_postgres "$GX_PG_BIN/pg_ctl" -D "$root/data" -l "$root/postgres.log" -o "$opts" -w -t 60 start >/dev/null 2>&1; then
    echo "--- last lines of $root/postgres.log ---" >&2
    tail -n 15 "$root/postgres.log" >&2
    gx_die "PostgreSQL did not start (log above)."
  fi
}

gx_pg_stop() { # root
  if gx_pg_running "$1"; then
    gx_as_postgres "$GX_PG_BIN/pg_ctl" -D "$1/data" -m fast -w stop >/dev/null 2>&1 || true
  fi
}

# psql as the superuser over the cluster's socket. Everything else of psql's
# arguments follows.
gx_psql() { # root port db args...
  local root=$1 port=$2 db=$3
  shift 3
  PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 -h "$root/sock" -p "$port" -U postgres -d "$db" "$@"
}

# Values reach SQL only as psql variables (:'name' is a quoted literal,
# :"name" a quoted identifier), never pasted into the text.
gx_db_exists() { # root port db
  [ "$(echo "select 1 from pg_database where datname = :'db'" | gx_psql "$1" "$2" postgres -tA -v db="$3")" = 1 ]
}

gx_db_create() { # root port db
  echo 'create database :"db"' | gx_psql "$1" "$2" postgres -v db="$3" >/dev/null
}

gx_db_drop() { # root port db
  echo 'drop database if exists :"db" with (force)' | gx_psql "$1" "$2" postgres -v db="$3" >/dev/null
}

# Applies migrations, then (with "seed") the demo and test data; with a
# storage folder, the demo's files too.
gx_db_prepare() { # root port db [seed [storage-dir]]
  local root=$1 port=$2 db=$3
  PGHOST="$root/sock" PGPORT=$port PGUSER=postgres PGDATABASE=$db \
    "$GX_ROOT/tools/gx/migrate.sh" "$GX_ROOT/backend/db/migrations" "$GX_ROOT/backend/db/local" || return 1
  if [ "${4:-}" = seed ]; then gx_db_seed "$root" "$port" "$db" "${5:-}" || return 1; fi
}

# The seed files of backend/db/seed and of its area folders, in file-name order.
gx_seed_files() {
  local file
  # A numbered program among them is a seed step of its own (other programs
  # there are helpers that something else runs).
  for file in "$GX_ROOT"/backend/db/seed/*.sql "$GX_ROOT"/backend/db/seed/*/*.sql \
    "$GX_ROOT"/backend/db/seed/*/[0-9]*.sh; do
    [ -f "$file" ] && printf '%s\t%s\n' "$(basename "$file")" "$file"
  done | LC_ALL=C sort | cut -f2
}

gx_db_seed() { # root port db [storage-dir]
  local file
  for file in $(gx_seed_files); do
    # A seed step that is a program (such as reading the sample permit feeds)
    # gets the database's address instead of psql.
    if [ "${file##*.}" = sh ]; then
      GX_SEED_DATABASE_URL=$(gx_db_url "$1" "$2" "$3") GX_SERVER_BIN=$GX_SERVER_BIN bash "$file" || {
        gx_warn "The seed step $(basename "$file") failed."
        return 1
      }
      continue
    fi
    gx_psql "$1" "$2" "$3" -v seed_password="$GX_SEED_PASSWORD" -f "$file" >/dev/null || {
      gx_warn "The seed file $(basename "$file") failed."
      return 1
    }
  done
  gx_seed_files_on_disk "$@"
}

# The demo's stored files, written into the storage folder of the server that
# will serve this database: the field photos as real pictures.
gx_seed_files_on_disk() { # root port db [storage-dir]
  [ -n "${4:-}" ] || return 0
  bash "$GX_ROOT/backend/db/seed/safety/field_photos.sh" "$1" "$2" "$3" "$4" >/dev/null || {
    gx_warn "The demo photos could not be made."
    return 1
  }
}

# The demo company's current day, made again when the backend starts on a
# day that has none yet. The files do nothing in a database without the demo.
gx_demo_top_up() { # root port db
  local file
  for file in "$GX_ROOT"/backend/db/seed/*/*_demo_today.sql; do
    [ -f "$file" ] || continue
    gx_psql "$1" "$2" "$3" -v seed_password="$GX_SEED_PASSWORD" -f "$file" >/dev/null ||
      gx_warn "The demo's day could not be made ($(basename "$file") failed)."
  done
}

# The libpq address the local backend server uses: the cluster's socket.
# The server logs in as `authenticator` and switches role per request.
gx_db_url() { # root port db
  local host
  host=$(gx_url_encode "$1/sock")
  echo "postgresql:///$(gx_url_encode "$3")?host=$host&port=$2&user=authenticator"
}

gx_url_encode() { # text
  local text=$1 out="" c i
  for ((i = 0; i < ${#text}; i++)); do
    c=${text:i:1}
    case "$c" in
      [a-zA-Z0-9._~/-]) out+=$c ;;
      *) out+=$(printf '%%%02X' "'$c") ;;
    esac
  done
  printf '%s' "$out"
}

# ---------------------------------------------------------------- backend server

# Starts gx-backend in the background. Its first line on standard output is
# "gx-backend listening on http://127.0.0.1:PORT"; port 0 lets it choose.
# Sets GX_SERVER_PID and GX_SERVER_URL.
gx_server_start() { # pgroot pgport db port state-dir
  local pgroot=$1 pgport=$2 db=$3 port=$4 dir=$5 line="" i
  [ -x "$GX_SERVER_BIN" ] || return 1
  # Only a development backend takes the local stand-ins of the outside
  # services (an office or production one refuses to start with them).
  local kind=${GX_BACKEND_KIND:-development} stand_ins=${GX_CONTACT_STAND_INS:-} maps_key=${GX_MAPS_API_KEY:-}
  local site_pause=${GX_CONTACT_SITE_PAUSE_MS:-}
  if [ "$kind" = development ]; then
    stand_ins=${GX_CONTACT_STAND_INS-$GX_ROOT/backend/server/contacts/stand-ins}
    maps_key=${GX_MAPS_API_KEY-stand-in-$(gx_random_token 9)}
    site_pause=${GX_CONTACT_SITE_PAUSE_MS:-250}
  fi
  mkdir -p "$dir/storage" "$dir/mailbox"
  : >"$dir/server.log"
  # The server writes its log itself (and moves it aside when it grows);
  # what it prints before that, and its start line, is appended alongside.
  GX_LOG_FILE="$dir/server.log" \
    GX_BACKEND_PORT=$port \
    GX_DATABASE_URL=$(gx_db_url "$pgroot" "$pgport" "$db") \
    GX_STORAGE_DIR="$dir/storage" \
    GX_MAILBOX_DIR="$dir/mailbox" \
    GX_JWT_SECRET=$GX_JWT_SECRET \
    GX_PUBLISHABLE_KEY=$GX_PUBLISHABLE_KEY \
    GX_ALLOWED_ORIGINS=${GX_ALLOWED_ORIGINS:-} \
    GX_INVITE_LINK_BASE=${GX_INVITE_LINK_BASE:-http://127.0.0.1:${GX_PAGE_PORT:-54323}} \
    GX_PERMIT_SAMPLES_DIR=${GX_PERMIT_SAMPLES_DIR-$GX_ROOT/backend/server/permits/samples} \
    GX_BACKEND_KIND=$kind \
    GX_CONTACT_STAND_INS=$stand_ins \
    GX_MAPS_API_KEY=$maps_key \
    GX_CONTACT_SITE_PAUSE_MS=$site_pause \
    "$GX_SERVER_BIN" >>"$dir/server.log" 2>&1 &
  GX_SERVER_PID=$!
  echo "$GX_SERVER_PID" >"$dir/server.pid"
  for i in $(seq 1 150); do
    line=$(grep -m1 -o 'listening on http://[0-9.:]*' "$dir/server.log" 2>/dev/null || true)
    [ -n "$line" ] && break
    if ! kill -0 "$GX_SERVER_PID" 2>/dev/null; then break; fi
    sleep 0.1
  done
  if [ -z "$line" ]; then
    echo "--- last lines of $dir/server.log ---" >&2
    tail -n 15 "$dir/server.log" >&2
    kill "$GX_SERVER_PID" 2>/dev/null || true
    gx_warn "The local backend server did not start (log above)."
    return 1
  fi
  GX_SERVER_URL=${line#listening on }
  export GX_SERVER_PID GX_SERVER_URL
}

gx_server_stop() { # state-dir
  local pid
  pid=$(cat "$1/server.pid" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null || true
    for _ in $(seq 1 50); do kill -0 "$pid" 2>/dev/null || break; sleep 0.1; done
    kill -9 "$pid" 2>/dev/null || true
  fi
  rm -f "$1/server.pid"
}

# ---------------------------------------------------------------- test fixtures

# Inside `./gx test` every suite gets a throwaway cluster whose template
# database holds the migrations and the seed. A suite takes its own copy, so
# suites never see each other's writes.
gx_test_database() { # name -> prints the database name
  local name="gx_$1"
  gx_db_drop "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$name" || return 1
  echo 'create database :"db" template :"template"' |
    gx_psql "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" postgres -v db="$name" -v template="$GX_TEST_TEMPLATE_DB" >/dev/null ||
    return 1
  echo "$name"
}

# Starts a backend server for the suite over a copy of the template. Exports
# GX_TEST_BACKEND_URL, GX_TEST_PUBLISHABLE_KEY, GX_TEST_JWT_SECRET,
# GX_TEST_DATABASE, GX_TEST_SERVER_DIR (storage/, mailbox/, server.log).
gx_test_backend() { # name
  local db dir
  db=$(gx_test_database "$1") || return 1
  dir="$GX_TEST_DIR/server-$1"
  mkdir -p "$dir/storage"
  # The template's stored files (the demo photos) go with its copy.
  if [ -d "$GX_TEST_DIR/template-storage" ]; then cp -R "$GX_TEST_DIR/template-storage/." "$dir/storage/"; fi
  gx_server_start "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$db" 0 "$dir" || return 1
  export GX_TEST_BACKEND_URL=$GX_SERVER_URL GX_TEST_PUBLISHABLE_KEY=$GX_PUBLISHABLE_KEY \
    GX_TEST_JWT_SECRET=$GX_JWT_SECRET GX_TEST_DATABASE=$db GX_TEST_SERVER_DIR=$dir
  echo "$dir" >>"$GX_TEST_DIR/servers"
}
