# The app's migrations on a database shaped like the hosted service's: its
# roles, auth and storage schemas and extensions made first by the superuser
# (tools/gx/hosted/service.sql), then the app's migrations alone applied by an
# owner role without superuser rights, then the database's own tests.
set -uo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

owner=gx_hosted_owner
db=gx_hosted
status=0
root=$GX_TEST_PGROOT
port=$GX_TEST_PGPORT
su() { gx_psql "$root" "$port" "$1" "${@:2}"; }
as_owner() { # migrate.sh arguments
  PGHOST="$root/sock" PGPORT=$port PGUSER=$owner PGDATABASE=$db "$GX_ROOT/tools/gx/migrate.sh" "$@"
}
fresh() {
  su postgres -v db="$db" <<<'drop database if exists :"db" with (force)' >/dev/null &&
    su postgres -v db="$db" <<<'create database :"db" template template0' >/dev/null &&
    su "$db" -v owner="$owner" -f "$GX_ROOT/tools/gx/hosted/service.sql" >/dev/null
}

# The stand-in refuses what the service would, through the same runner.
echo "--- what the hosted service refuses"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
while IFS='|' read -r what sql; do
  fresh || exit 1
  rm -rf "$work/m" && mkdir -p "$work/m"
  printf '%s\n' "$sql" >"$work/m/20260101000000_refused.sql"
  if as_owner "$work/m" >"$work/out" 2>&1; then
    echo "not ok - refuses $what"
    status=1
  else
    echo "ok - refuses $what"
  fi
done <<'CASES'
a function in the service's auth schema|create function auth.company_of() returns uuid language sql as 'select null::uuid';
a change to the service's storage table|alter table storage.objects add column size bigint;
a policy on the service's storage table|create policy "anyone" on storage.objects for select to authenticated using (true);
an extension the service does not offer|create extension tcn;
an extension only a superuser may add|create extension file_fdw;
a role change only a superuser may make|alter role authenticated bypassrls;
CASES

echo "--- the app's migrations, as $owner"
fresh || exit 1
if ! as_owner --instead "$GX_ROOT/backend/db/hosted/instead" "$GX_ROOT/backend/db/migrations"; then
  echo "hosted: the app's migrations do not apply to the hosted service's shape"
  exit 1
fi
# The buckets and their policies, as the service's own administrator.
su "$db" -f "$GX_ROOT/backend/db/hosted/storage.sql" >/dev/null || {
  echo "hosted: the storage policies do not apply"
  exit 1
}

echo "--- the database's tests against it"
# The demo seed and the tests write the two columns the local server keeps
# on each stored object, and leave the owner to be filled in as the storage
# service fills it; none of that is part of the app's schema.
su "$db" -c "alter table storage.objects add column content_type text not null default 'application/octet-stream',
  add column size bigint not null default 0, alter column owner set default auth.uid()" >/dev/null
# Seed steps that run the local server against the database (reading the
# demo permit feeds) are the local backend's; they are left out here.
GX_SERVER_BIN=/nonexistent gx_db_seed "$root" "$port" "$db" 2>"$work/seed.log" || {
  cat "$work/seed.log"
  echo "hosted: the demo seed did not load"
  exit 1
}
shopt -s nullglob
tests=()
for file in "$GX_ROOT"/backend/db/tests/*.sql "$GX_ROOT"/backend/db/tests/*/*.sql; do
  case "$file" in "$GX_ROOT"/backend/db/tests/lib/*) continue ;; esac
  # The local backend's own sign-in and storage functions are not the app's.
  if grep -qE '(auth|storage)\.gx_' "$file"; then
    echo "skipped ${file#"$GX_ROOT"/} (tests the local backend's own functions)"
    continue
  fi
  tests+=("$file")
done
export PGHOST="$root/sock" PGPORT=$port PGUSER=postgres PGDATABASE=$db
export PGOPTIONS="-c client_min_messages=warning"
if command -v pg_prove >/dev/null 2>&1; then
  pg_prove --failures --ext .sql "${tests[@]}" || status=1
else
  prove --failures --exec "psql -X -q -tA -v ON_ERROR_STOP=1 --pset pager=off -f" "${tests[@]}" || status=1
fi
su postgres -v db="$db" <<<'drop database if exists :"db" with (force)' >/dev/null
exit $status
