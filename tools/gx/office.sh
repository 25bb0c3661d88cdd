#!/usr/bin/env bash
# ./gx office: one company's own office on this PC. A production build of the
# page (and of the desktop program where there is a display) against a local
# backend that holds only that company's data, in a state folder of its own:
# never the demo's, never the demo data. Also its backups, their restore, and
# upgrades that back up before they change the database.
#
# Sourced by ./gx (which gives the build functions) or run as a program by
# the tests and by the nightly backup loop (which need only what is here).
# shellcheck shell=bash

GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)}
# shellcheck source=tools/gx/lib.sh
declare -F gx_say >/dev/null || . "$GX_ROOT/tools/gx/lib.sh"

# Where the office lives. Outside the checkout, so no clean of the working
# copy ever touches a company's data.
OFFICE_STATE=${GX_OFFICE_STATE:-${XDG_DATA_HOME:-$HOME/.local/share}/gantrex-office}
OFFICE_SERVER_PORT=${GX_OFFICE_SERVER_PORT:-54331}
OFFICE_PG_PORT=${GX_OFFICE_PG_PORT:-54332}
OFFICE_PAGE_PORT=${GX_OFFICE_PAGE_PORT:-54333}
OFFICE_DB=${GX_OFFICE_DB:-gantrex_office}
OFFICE_MIGRATIONS=${GX_OFFICE_MIGRATIONS:-$GX_ROOT/backend/db/migrations}
# The local backend's own migrations (its sign-in, storage, first start),
# applied with the app's as on every local backend.
OFFICE_LOCAL_MIGRATIONS=${GX_OFFICE_LOCAL_MIGRATIONS:-$GX_ROOT/backend/db/local}
OFFICE_BACKUP_HOUR=${GX_OFFICE_BACKUP_HOUR:-2}
OFFICE_BACKUPS=${GX_OFFICE_BACKUPS:-$OFFICE_STATE/backups}
OFFICE_SERVER_DIR=$OFFICE_STATE/server
# The cluster's folder; empty: found (or chosen) on first use.
OFFICE_PGROOT=${GX_OFFICE_PGROOT:-}

# ---------------------------------------------------------------- state

office_ensure_state() {
  mkdir -p "$OFFICE_STATE" "$OFFICE_BACKUPS" "$OFFICE_SERVER_DIR/storage" "$OFFICE_SERVER_DIR/mailbox"
  chmod 700 "$OFFICE_STATE"
  # The backend's own secrets: made once, on the first start, readable by
  # this user alone and never printed.
  local file="$OFFICE_STATE/secrets.env"
  if [ ! -s "$file" ]; then
    (
      umask 077
      {
        echo "GX_PUBLISHABLE_KEY=sb_publishable_$(gx_random_token 24)"
        echo "GX_JWT_SECRET=$(gx_random_hex 48)"
      } >"$file"
    )
  fi
  chmod 600 "$file"
  office_read_settings "$file"
  if [ ! -f "$OFFICE_STATE/office.env" ]; then
    (
      umask 077
      cat >"$OFFICE_STATE/office.env" <<'TEXT'
# Settings of this office's backend, one NAME=value a line (no quotes needed).
# ./gx office reads them on every start.
#
# The company's SMTP relay. Without GX_SMTP_HOST every e-mail stays in the
# local mailbox and `./gx office mail` shows it.
#GX_SMTP_HOST=smtp.yourprovider.ca
#GX_SMTP_PORT=587
#GX_SMTP_TLS=starttls
#GX_SMTP_USER=office@yourcompany.ca
# The relay's password goes in the file relay-password next to this one
# (chmod 600), or in GX_SMTP_PASSWORD in the environment; never here.
#GX_MAIL_FROM=office@yourcompany.ca
#GX_MAIL_FROM_NAME=Your Company
#
# The backend listens on 127.0.0.1, this PC only. Other PCs of the office
# reach it only when told otherwise (and the page's address follows).
#GX_BACKEND_HOST=127.0.0.1
TEXT
    )
  fi
  office_read_settings "$OFFICE_STATE/office.env"
}

# Reads NAME=value lines of GX_ settings; nothing in the file is run.
# For the commands that work on an office that exists: they make nothing.
office_existing_state() {
  [ -s "$OFFICE_STATE/secrets.env" ] ||
    gx_die "There is no office in $OFFICE_STATE yet: ./gx office makes it (GX_OFFICE_STATE names another folder)."
  office_read_settings "$OFFICE_STATE/secrets.env"
  [ ! -f "$OFFICE_STATE/office.env" ] || office_read_settings "$OFFICE_STATE/office.env"
}

office_read_settings() { # file
  local line name value
  while IFS= read -r line || [ -n "$line" ]; do
    [[ "$line" =~ ^[[:space:]]*(GX_[A-Z0-9_]+)=(.*)$ ]] || continue
    name=${BASH_REMATCH[1]}
    value=${BASH_REMATCH[2]}
    value=${value%$'\r'}
    # The relay password is never a line of the settings file.
    if [ "$name" = GX_SMTP_PASSWORD ]; then
      gx_die "$1 holds GX_SMTP_PASSWORD: put the relay's password in $OFFICE_STATE/relay-password (chmod 600) instead."
    fi
    # What the environment says wins over the file.
    [ -n "${!name:-}" ] && continue
    export "$name=$value"
  done <"$1"
}

office_pgroot() {
  if [ -f "$OFFICE_STATE/pg-location" ]; then
    cat "$OFFICE_STATE/pg-location"
    return
  fi
  # PostgreSQL runs as its own user, which may not reach a home folder; then
  # the cluster lives in that user's own folder, never in a temporary one.
  local root="$OFFICE_STATE/pg"
  if ! gx_as_postgres test -x "$OFFICE_STATE" 2>/dev/null; then
    root="/var/lib/postgresql/gantrex-office-$(printf '%s' "$OFFICE_STATE" | sha256sum | cut -c1-12)"
  fi
  echo "$root" >"$OFFICE_STATE/pg-location"
  echo "$root"
}

office_psql() { gx_psql "$OFFICE_PGROOT" "$OFFICE_PG_PORT" "$OFFICE_DB" "$@"; }

office_cluster_up() {
  OFFICE_PGROOT=${OFFICE_PGROOT:-$(office_pgroot)}
  gx_pg_init "$OFFICE_PGROOT"
  gx_pg_start "$OFFICE_PGROOT" "$OFFICE_PG_PORT"
}

# ---------------------------------------------------------------- migrations

# Migration file names this version carries, one a line, sorted.
office_known_migrations() {
  local path
  for path in "$OFFICE_MIGRATIONS"/*.sql "$OFFICE_MIGRATIONS"/*/*.sql \
    "$OFFICE_LOCAL_MIGRATIONS"/*.sql "$OFFICE_LOCAL_MIGRATIONS"/*/*.sql; do
    if [ -f "$path" ]; then basename "$path"; fi
  done | LC_ALL=C sort
}

office_applied_migrations() {
  echo "select name from gx_meta.applied_migrations order by name" |
    office_psql -tA 2>/dev/null | LC_ALL=C sort || true
}

# Brings the office database up to this version: a new database gets the
# migrations (and nothing of the demo); one with data is backed up first when
# migrations are waiting; one that a newer version has used is refused.
office_prepare_database() {
  local fresh="" newer pending
  if ! gx_db_exists "$OFFICE_PGROOT" "$OFFICE_PG_PORT" "$OFFICE_DB"; then
    gx_db_create "$OFFICE_PGROOT" "$OFFICE_PG_PORT" "$OFFICE_DB" || gx_die "The office database could not be made (see above)."
    fresh=1
  fi
  local known applied
  known=$(office_known_migrations)
  applied=$(office_applied_migrations)
  newer=$(LC_ALL=C comm -13 <(printf '%s\n' "$known") <(printf '%s\n' "$applied") | sed '/^$/d' | head -n 1)
  if [ -n "$newer" ]; then
    gx_die "This office database was last used by a newer version of Gantrex (it has the change $newer, which this version does not know). Start the newer version, or restore a backup made by this one."
  fi
  pending=$(LC_ALL=C comm -23 <(printf '%s\n' "$known") <(printf '%s\n' "$applied") | sed '/^$/d' | wc -l)
  [ "$pending" -gt 0 ] || return 0
  if [ -z "$fresh" ] && [ -n "$applied" ]; then
    gx_say "$pending database changes to apply: backing up the office first"
    office_backup before-upgrade >/dev/null || gx_die "The backup before the upgrade failed, so nothing was changed."
  fi
  PGHOST="$OFFICE_PGROOT/sock" PGPORT=$OFFICE_PG_PORT PGUSER=postgres PGDATABASE=$OFFICE_DB \
    "$GX_ROOT/tools/gx/migrate.sh" "$OFFICE_MIGRATIONS" "$OFFICE_LOCAL_MIGRATIONS" >/dev/null ||
    gx_die "The office database could not be brought up to date; the backup made just before is in $OFFICE_BACKUPS."
}

office_needs_first_start() {
  [ "$(echo 'select app.office_needs_first_start()' | office_psql -tA)" = t ]
}

# ---------------------------------------------------------------- backups

# A fingerprint of what the office holds: its data and its stored files.
# Equal fingerprints mean nothing was changed in between. (The dump's
# comments and its random restrict key are not data.)
office_fingerprint() {
  {
    "$GX_PG_BIN/pg_dump" -h "$OFFICE_PGROOT/sock" -p "$OFFICE_PG_PORT" -U postgres --data-only \
      --format=plain "$OFFICE_DB" 2>/dev/null | grep -v -e '^--' -e '^\\restrict ' -e '^\\unrestrict ' | sha256sum
    if [ -d "$OFFICE_SERVER_DIR/storage" ]; then
      (cd "$OFFICE_SERVER_DIR/storage" && find . -type f -print0 | LC_ALL=C sort -z | xargs -0 -r sha256sum)
    fi
  } | sha256sum | cut -d' ' -f1
}

office_backup_field() { # backup-dir name
  sed -n "s/^$2=//p" "$1/backup.txt" 2>/dev/null | head -n 1
}

# Backups, oldest first, one folder name a line.
office_backup_names() {
  local dir
  for dir in "$OFFICE_BACKUPS"/*/; do
    [ -f "$dir/backup.txt" ] && basename "$dir"
  done | LC_ALL=C sort
}

# Writes a backup (pg_dump custom format and the stored files) and prints its
# name. Written under a temporary name and renamed when whole, so a backup
# that is listed is complete.
office_backup() { # kind
  local kind=$1 name partial taken
  taken=$(date -u +%Y-%m-%dT%H:%M:%SZ)
  name="$(date -u +%Y%m%dT%H%M%SZ)-$kind"
  while [ -e "$OFFICE_BACKUPS/$name" ]; do
    sleep 1
    taken=$(date -u +%Y-%m-%dT%H:%M:%SZ)
    name="$(date -u +%Y%m%dT%H%M%SZ)-$kind"
  done
  partial="$OFFICE_BACKUPS/.$name.partial"
  rm -rf "$partial"
  (umask 077 && mkdir -p "$partial")
  "$GX_PG_BIN/pg_dump" -h "$OFFICE_PGROOT/sock" -p "$OFFICE_PG_PORT" -U postgres --format=custom \
    --file="$partial/database.dump" "$OFFICE_DB" || {
    rm -rf "$partial"
    gx_warn "pg_dump could not back up the office database."
    return 1
  }
  tar -C "$OFFICE_SERVER_DIR/storage" -cf "$partial/files.tar" . || {
    rm -rf "$partial"
    gx_warn "The stored files could not be backed up."
    return 1
  }
  {
    echo "kind=$kind"
    echo "taken=$taken"
    echo "migrations=$(office_applied_migrations | tr '\n' ' ' | sed 's/ $//')"
    echo "fingerprint=$(office_fingerprint)"
  } >"$partial/backup.txt"
  mv "$partial" "$OFFICE_BACKUPS/$name"
  office_prune_backups
  echo "$name"
}

# Which backups to keep, read from their names on standard input (oldest
# first): the newest nightly one of each of the last 7 days with one and of
# each of the last 4 weeks with one; the last 4 taken before an upgrade or a
# restore; every one taken by hand. Prints the names to remove.
office_backups_to_remove() {
  local names name day week kind
  mapfile -t names
  declare -A keep=() days=() weeks=() count=()
  local ndays=0 nweeks=0 i
  for ((i = ${#names[@]} - 1; i >= 0; i--)); do
    name=${names[i]}
    kind=${name#*-}
    case "$kind" in
      nightly)
        day=${name:0:8}
        week=$(date -u -d "${day:0:4}-${day:4:2}-${day:6:2}" +%G-W%V)
        if [ -z "${days[$day]:-}" ] && [ $ndays -lt 7 ]; then
          days[$day]=1
          ndays=$((ndays + 1))
          keep[$name]=1
        fi
        if [ -z "${weeks[$week]:-}" ] && [ $nweeks -lt 4 ]; then
          weeks[$week]=1
          nweeks=$((nweeks + 1))
          keep[$name]=1
        fi
        ;;
      before-upgrade | before-restore)
        count[$kind]=$((${count[$kind]:-0} + 1))
        [ "${count[$kind]}" -le 4 ] && keep[$name]=1
        ;;
      *) keep[$name]=1 ;;
    esac
  done
  for name in "${names[@]}"; do
    [ -n "${keep[$name]:-}" ] || echo "$name"
  done
}

office_prune_backups() {
  local name
  while read -r name; do
    [ -n "$name" ] && rm -rf "${OFFICE_BACKUPS:?}/$name"
  done < <(office_backup_names | office_backups_to_remove)
}

# True when a nightly backup is due: none yet today (in this PC's time) and
# the backup hour has come. A PC that is off at night backs up when it is
# next on.
office_nightly_due() { # [now as seconds]
  local now=${1:-$(date +%s)} today
  [ "$(date -d "@$now" +%-H)" -ge "$OFFICE_BACKUP_HOUR" ] || return 1
  today=$(date -d "@$now" +%Y-%m-%d)
  local name taken
  while read -r name; do
    [ "${name#*-}" = nightly ] || continue
    taken=$(office_backup_field "$OFFICE_BACKUPS/$name" taken)
    [ "$(date -d "$taken" +%Y-%m-%d)" = "$today" ] && return 1
  done < <(office_backup_names)
  return 0
}

# The nightly backups, for as long as the office backend runs.
office_nightly_loop() {
  while :; do
    if office_nightly_due; then
      if name=$(office_backup nightly); then
        echo "$(date -u +%FT%TZ) nightly backup $name" >>"$OFFICE_STATE/backups.log"
      else
        echo "$(date -u +%FT%TZ) the nightly backup failed" >>"$OFFICE_STATE/backups.log"
      fi
    fi
    sleep 300
  done
}

office_list_backups() {
  local name n=0
  while read -r name; do
    [ -n "$name" ] || continue
    n=$((n + 1))
    printf '%-32s %-15s taken %s, %s\n' "$name" "$(office_backup_field "$OFFICE_BACKUPS/$name" kind)" \
      "$(date -d "$(office_backup_field "$OFFICE_BACKUPS/$name" taken)" '+%Y-%m-%d %H:%M')" \
      "$(du -sh "$OFFICE_BACKUPS/$name" | cut -f1)"
  done < <(office_backup_names)
  [ $n -gt 0 ] || gx_say "no backups yet in $OFFICE_BACKUPS"
}

# Restores a backup into the office backend. Data that no backup holds, or
# that a later backup holds, is newer than the chosen one: that takes a yes,
# and is itself backed up before it is replaced.
office_restore() { # name [--yes]
  local name=${1:-} yes=${2:-} dir current holder later="" held="" restart=""
  [ -n "$name" ] || gx_die "usage: ./gx office restore BACKUP [--yes] (./gx office backups lists them)"
  dir="$OFFICE_BACKUPS/$name"
  [ -f "$dir/backup.txt" ] || gx_die "There is no backup named $name in $OFFICE_BACKUPS (./gx office backups lists them)."
  local known migration
  known=$(office_known_migrations)
  for migration in $(office_backup_field "$dir" migrations); do
    grep -qx -- "$migration" <<<"$known" ||
      gx_die "The backup $name was made by a newer version of Gantrex (it has the change $migration): restore it with that version."
  done
  if gx_db_exists "$OFFICE_PGROOT" "$OFFICE_PG_PORT" "$OFFICE_DB"; then
    current=$(office_fingerprint)
    if [ "$current" = "$(office_backup_field "$dir" fingerprint)" ]; then
      gx_say "the office already holds exactly the backup $name: nothing to restore"
      return 0
    fi
    while read -r holder; do
      [ "$(office_backup_field "$OFFICE_BACKUPS/$holder" fingerprint)" = "$current" ] || continue
      held=$holder
      [[ "$holder" > "$name" ]] && later=$holder
    done < <(office_backup_names)
    if [ -z "$held" ] || [ -n "$later" ]; then
      if [ "$yes" != --yes ]; then
        if [ -z "$held" ]; then
          gx_warn "The office holds changes made after its last backup; restoring $name would replace them."
          gx_die "To restore anyway, run ./gx office restore $name --yes (the data as it is now is backed up first)."
        fi
        gx_warn "The office holds newer data than $name (as in the backup $later); restoring would replace it."
        gx_die "To restore anyway, run ./gx office restore $name --yes (that data stays in the backup $later)."
      fi
    fi
  fi

  # Nothing else writes or backs up while the data is replaced.
  if office_server_running; then
    restart=1
    office_server_stop
  fi
  local nightly=""
  if [ -f "$OFFICE_STATE/nightly.pid" ] && kill -0 "$(cat "$OFFICE_STATE/nightly.pid")" 2>/dev/null; then
    nightly=1
    office_nightly_stop
  fi
  if [ -n "${current:-}" ] && [ -z "$held" ]; then
    local saved
    saved=$(office_backup before-restore) || gx_die "The office could not be backed up before the restore, so nothing was changed."
    gx_say "the data as it was is in the backup $saved"
  fi
  gx_db_drop "$OFFICE_PGROOT" "$OFFICE_PG_PORT" "$OFFICE_DB" || gx_die "The office database could not be replaced (see above)."
  gx_db_create "$OFFICE_PGROOT" "$OFFICE_PG_PORT" "$OFFICE_DB" || gx_die "The office database could not be made (see above)."
  "$GX_PG_BIN/pg_restore" -h "$OFFICE_PGROOT/sock" -p "$OFFICE_PG_PORT" -U postgres --exit-on-error \
    -d "$OFFICE_DB" "$dir/database.dump" || gx_die "pg_restore could not restore $name (see above)."
  local storage="$OFFICE_SERVER_DIR/storage"
  rm -rf "$storage.restoring"
  mkdir -p "$storage.restoring"
  tar -C "$storage.restoring" -xf "$dir/files.tar" || gx_die "The stored files of $name could not be restored."
  rm -rf "$storage"
  mv "$storage.restoring" "$storage"
  gx_say "restored the backup $name"
  # A backup of an older version gets this version's changes (after a
  # backup of its own) before the backend serves it again.
  [ -z "$restart" ] || { office_prepare_database && office_server_start; }
  [ -z "$nightly" ] || office_nightly_start
}

# ---------------------------------------------------------------- backend

office_server_running() {
  local pid
  pid=$(cat "$OFFICE_SERVER_DIR/server.pid" 2>/dev/null || true)
  [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null
}

office_page_origins() {
  echo "gantrex://localhost,http://127.0.0.1:$OFFICE_PAGE_PORT,http://localhost:$OFFICE_PAGE_PORT"
}

office_server_start() {
  [ -x "$GX_SERVER_BIN" ] || gx_die "The backend server is not built: run ./gx build."
  office_server_running && return 0
  gx_port_busy "$OFFICE_SERVER_PORT" &&
    gx_die "Port $OFFICE_SERVER_PORT is in use by another program, so the office backend cannot listen there. Stop it or choose another port with GX_OFFICE_SERVER_PORT."
  # The relay's password from its file next to the settings, unless the
  # environment gives it; the server checks that only this user can read it.
  if [ -z "${GX_SMTP_PASSWORD:-}${GX_SMTP_PASSWORD_FILE:-}" ] && [ -f "$OFFICE_STATE/relay-password" ]; then
    export GX_SMTP_PASSWORD_FILE="$OFFICE_STATE/relay-password"
  fi
  GX_BACKEND_KIND=office GX_BACKEND_HOST=${GX_BACKEND_HOST:-127.0.0.1} \
    GX_ALLOWED_ORIGINS=${GX_ALLOWED_ORIGINS:-$(office_page_origins)} \
    GX_INVITE_LINK_BASE=${GX_INVITE_LINK_BASE:-http://127.0.0.1:$OFFICE_PAGE_PORT} \
    GX_PERMIT_SAMPLES_DIR="" \
    gx_server_start "$OFFICE_PGROOT" "$OFFICE_PG_PORT" "$OFFICE_DB" "$OFFICE_SERVER_PORT" "$OFFICE_SERVER_DIR" ||
    gx_die "The office backend did not start (log in $OFFICE_SERVER_DIR/server.log)."
  gx_say "office backend on $GX_SERVER_URL (log in $OFFICE_SERVER_DIR/server.log)"
  case "${GX_BACKEND_HOST:-127.0.0.1}" in
    127.0.0.1 | ::1 | localhost) ;;
    *) gx_warn "the office backend listens on ${GX_BACKEND_HOST}, not only on this PC: other computers that reach that address can use it" ;;
  esac
  if [ -n "${GX_SMTP_HOST:-}" ]; then
    gx_say "mail leaves through the relay ${GX_SMTP_HOST}:${GX_SMTP_PORT:-587}"
  else
    gx_say "no relay set (GX_SMTP_HOST in $OFFICE_STATE/office.env): e-mail stays in the mailbox, ./gx office mail shows it"
  fi
}

office_server_stop() { gx_server_stop "$OFFICE_SERVER_DIR"; }

office_nightly_start() {
  local pid
  pid=$(cat "$OFFICE_STATE/nightly.pid" 2>/dev/null || true)
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then return 0; fi
  nohup bash "$GX_ROOT/tools/gx/office.sh" nightly >/dev/null 2>&1 &
  echo $! >"$OFFICE_STATE/nightly.pid"
}

office_nightly_stop() {
  local pid
  pid=$(cat "$OFFICE_STATE/nightly.pid" 2>/dev/null || true)
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  rm -f "$OFFICE_STATE/nightly.pid"
}

# The first start in the terminal: the company, its owner and their address.
office_first_start_in_terminal() {
  office_needs_first_start || return 0
  if [ ! -t 0 ]; then
    gx_say "this office is new: its page asks for the company's name and the owner's e-mail address"
    return 0
  fi
  local company owner email problem
  gx_say "this office is new: name the company and its owner (the owner then signs in with a code sent by e-mail)"
  while :; do
    read -r -p "Company name: " company
    read -r -p "Your name: " owner
    read -r -p "Your e-mail address: " email
    if problem=$(echo "select app.office_first_start(:'company', :'owner', :'email')" |
      office_psql -tA -v company="$company" -v owner="$owner" -v email="$email" 2>&1 >/dev/null); then
      gx_say "made $company with its owner $email"
      return 0
    fi
    printf 'gx: %s\n' "$(printf '%s' "$problem" | sed -n 's/^.*ERROR: *//p' | head -n 1)" >&2
  done
}

# Starts everything but the window: the cluster, the database up to date,
# the backend and the nightly backups.
office_start() {
  office_ensure_state
  office_cluster_up
  office_prepare_database
  office_server_start
  office_nightly_start
  gx_say "backups in $OFFICE_BACKUPS (nightly; ./gx office backup makes one now)"
}

office_stop() {
  office_existing_state
  office_nightly_stop
  office_server_stop
  OFFICE_PGROOT=${OFFICE_PGROOT:-$(office_pgroot)}
  gx_pg_stop "$OFFICE_PGROOT"
  gx_say "stopped the office backend"
}

office_status() {
  office_existing_state
  OFFICE_PGROOT=${OFFICE_PGROOT:-$(office_pgroot)}
  if gx_pg_running "$OFFICE_PGROOT"; then gx_say "PostgreSQL: running ($OFFICE_PGROOT)"; else gx_say "PostgreSQL: stopped"; fi
  if office_server_running; then gx_say "office backend: running on port $OFFICE_SERVER_PORT"; else gx_say "office backend: stopped"; fi
  gx_say "state folder: $OFFICE_STATE"
}

office_mail() {
  local newest
  newest=$(ls -t "$OFFICE_SERVER_DIR"/mailbox/* 2>/dev/null | head -n 1 || true)
  [ -n "$newest" ] || gx_die "No e-mail is waiting in the office's mailbox (with a relay set, mail leaves through it)."
  cat "$newest"
}

# ---------------------------------------------------------------- the app

# The production page for this office, in a folder of its own.
office_build_page() {
  page_exists || gx_die "The office page is missing from this checkout."
  (cd "$GX_ROOT/apps/admin" &&
    VITE_GX_BACKEND_URL="http://127.0.0.1:$OFFICE_SERVER_PORT" VITE_GX_PUBLISHABLE_KEY=$GX_PUBLISHABLE_KEY \
      VITE_GX_MODE=production npx --no-install vite build --logLevel warn --outDir dist-office --emptyOutDir) ||
    gx_die "The office page did not build (errors above)."
}

# The desktop program's production build around that page.
office_build_window() {
  local dir="$GX_ROOT/build-office"
  cmake -S "$GX_ROOT" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DGX_APP_ID=ca.gantrex.office \
    -DGX_PAGE_DIR="$GX_ROOT/apps/admin/dist-office" \
    -DGX_PAGE_BACKEND_ORIGIN="http://127.0.0.1:$OFFICE_SERVER_PORT" >"$OFFICE_STATE/cmake.log" 2>&1 || {
    tail -n 30 "$OFFICE_STATE/cmake.log" >&2
    gx_die "CMake could not configure the office's desktop program (log above)."
  }
  cmake --build "$dir" --target gantrex -j "${GX_JOBS:-2}" || gx_die "The office's desktop program did not build (errors above)."
  echo "$dir/shell/gantrex"
}

office_run() {
  office_ensure_state
  office_build_page
  build_cpp
  office_start
  office_first_start_in_terminal
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    local app
    app=$(office_build_window)
    gx_say "opening the Gantrex window for this office"
    if [ "$(id -u)" -eq 0 ]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi
    exec "$app"
  fi
  gx_say "no display: serving the office page for a browser instead"
  gx_port_busy "$OFFICE_PAGE_PORT" && gx_die "Port $OFFICE_PAGE_PORT is in use by another program. Stop it or choose another port with GX_OFFICE_PAGE_PORT."
  gx_say "office page at http://127.0.0.1:$OFFICE_PAGE_PORT/ (Ctrl+C stops serving it; ./gx office stop stops the backend)"
  cd "$GX_ROOT/apps/admin" && exec node ../../node_modules/vite/bin/vite.js preview --outDir dist-office \
    --host 127.0.0.1 --port "$OFFICE_PAGE_PORT" --strictPort
}

# Commands that need only the database (the backend may be stopped).
office_with_database() {
  office_existing_state
  office_cluster_up
}

cmd_office() {
  case "${1:-run}" in
    run) office_run ;;
    start) office_start ;;
    stop) office_stop ;;
    status) office_status ;;
    mail) office_existing_state && office_mail ;;
    backup)
      office_with_database
      gx_db_exists "$OFFICE_PGROOT" "$OFFICE_PG_PORT" "$OFFICE_DB" || gx_die "This office has no database yet: start it with ./gx office."
      name=$(office_backup manual) || exit 1
      gx_say "backup $name in $OFFICE_BACKUPS"
      ;;
    backups) office_existing_state && office_list_backups ;;
    restore) office_with_database && office_restore "${2:-}" "${3:-}" ;;
    prepare) office_ensure_state && office_cluster_up && office_prepare_database ;;
    nightly) office_existing_state && OFFICE_PGROOT=${OFFICE_PGROOT:-$(office_pgroot)} && office_nightly_loop ;;
    *) gx_die "usage: ./gx office [run|start|stop|status|mail|backup|backups|restore BACKUP [--yes]]" ;;
  esac
}

# Run as a program (the tests, the nightly loop): the commands that need no build.
if [ "${BASH_SOURCE[0]}" = "$0" ]; then
  set -euo pipefail
  cmd_office "$@"
fi
