#!/usr/bin/env bash
# Applies the migrations of a folder and of its area folders (one level down,
# e.g. migrations/safety/) in file-name order across all of them, each once,
# recording each file's checksum. Refuses to go on when a recorded file was edited or removed:
# a landed migration is never changed, a new one is added instead.
# Connection from the usual PG* variables; usage: migrate.sh FOLDER
set -euo pipefail

dir=${1:?usage: migrate.sh FOLDER}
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
for path in "$dir"/* "$dir"/*/*; do
  [ -f "$path" ] || continue
  name=$(basename "$path")
  case "$name" in README* | *.md) continue ;; esac
  [[ "$name" =~ ^[0-9]{14}_[a-z0-9_]+\.sql$ ]] ||
    fail "The file ${path#"$dir"/} does not follow the migration naming YYYYMMDDHHMMSS_name.sql."
  [ -z "${path_of[$name]:-}" ] ||
    fail "Two migrations are named $name (${path_of[$name]#"$dir"/} and ${path#"$dir"/})."
  on_disk[$name]=$(sha256sum "$path" | cut -d' ' -f1)
  path_of[$name]=$path
  files+=("$name")
done
mapfile -t files < <(printf '%s\n' "${files[@]}" | LC_ALL=C sort)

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
