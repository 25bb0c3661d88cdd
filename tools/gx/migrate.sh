#!/usr/bin/env bash
# Applies the migrations of one or more folders and of their area folders
# (one level down, e.g. migrations/safety/) in file-name order across all of
# them, each once, recording each file's checksum. Refuses to go on when a
# recorded file was edited or removed: a landed migration is never changed, a
# new one is added instead.
#
# The local backend applies the app's migrations and its own (backend/db/local)
# together; the hosted service gets the app's alone. With --instead DIR, each
# file of DIR takes the place of the file of the same name in the folders
# (the hosted service's form of a landed file that also wrote into a schema
# the service keeps for itself); a file there that replaces nothing is refused.
# Connection from the usual PG* variables; usage: migrate.sh [--instead DIR] FOLDER...
set -euo pipefail

instead=""
if [ "${1:-}" = --instead ]; then
  instead=${2:?usage: migrate.sh [--instead DIR] FOLDER...}
  shift 2
fi
[ $# -gt 0 ] || {
  echo "usage: migrate.sh [--instead DIR] FOLDER..." >&2
  exit 2
}
psql_run() { PGOPTIONS="-c client_min_messages=warning" psql -X -q -v ON_ERROR_STOP=1 "$@"; }
fail() {
  printf 'migrate: %s\n' "$*" >&2
  exit 1
}

psql_run -c "create schema if not exists gx_meta;
create table if not exists gx_meta.applied_migrations (
  name text primary key,
  checksum text not null,
  applied_at timestamptz not null default now()
);
revoke all on schema gx_meta from public;" >/dev/null 2>&1 || fail "Cannot reach the database ${PGDATABASE:-} to record migrations."

declare -A on_disk=() path_of=()
files=()
# Prints the migration files of a folder and of its area folders.
files_of() {
  local path
  for path in "$1"/* "$1"/*/*; do
    [ -f "$path" ] || continue
    case "$(basename "$path")" in README* | *.md) continue ;; esac
    printf '%s\n' "$path"
  done
}
checked_name() { # path folder
  local name
  name=$(basename "$1")
  [[ "$name" =~ ^[0-9]{14}_[a-z0-9_]+\.sql$ ]] ||
    fail "The file ${1#"$2"/} does not follow the migration naming YYYYMMDDHHMMSS_name.sql."
  printf '%s' "$name"
}
for dir in "$@"; do
  while IFS= read -r path; do
    name=$(checked_name "$path" "$dir")
    [ -z "${path_of[$name]:-}" ] ||
      fail "Two migrations are named $name (${path_of[$name]} and ${path})."
    on_disk[$name]=$(sha256sum "$path" | cut -d' ' -f1)
    path_of[$name]=$path
    files+=("$name")
  done < <(files_of "$dir")
done
if [ -n "$instead" ]; then
  while IFS= read -r path; do
    name=$(checked_name "$path" "$instead")
    [ -n "${path_of[$name]:-}" ] ||
      fail "${path#"$instead"/} takes the place of no migration of that name."
    on_disk[$name]=$(sha256sum "$path" | cut -d' ' -f1)
    path_of[$name]=$path
  done < <(files_of "$instead")
fi
[ ${#files[@]} -gt 0 ] && mapfile -t files < <(printf '%s\n' "${files[@]}" | LC_ALL=C sort)

declare -A applied=()
while IFS='|' read -r name sum; do
  [ -n "$name" ] || continue
  applied[$name]=$sum
  [ -n "${on_disk[$name]:-}" ] ||
    fail "The migration $name was applied to this database, but its file is gone."
  [ "${on_disk[$name]}" = "$sum" ] ||
    fail "The migration $name was edited after it was applied (its checksum differs). Add a new migration instead."
done < <(psql_run -tAF '|' -c "select name, checksum from gx_meta.applied_migrations order by name")

count=0
for name in "${files[@]}"; do
  [ -z "${applied[$name]:-}" ] || continue
  # The file and its record go in one transaction: a failing migration leaves
  # nothing behind and is tried again next time.
  if ! {
    cat "${path_of[$name]}"
    printf '\n;\ninsert into gx_meta.applied_migrations (name, checksum) values (%s, %s);\n' \
      "'$name'" "'${on_disk[$name]}'"
  } | psql_run --single-transaction -f - >/dev/null; then
    fail "The migration $name failed; nothing of it was applied."
  fi
  count=$((count + 1))
done
echo "migrate: $count applied, ${#applied[@]} already there"
