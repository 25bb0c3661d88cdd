#!/usr/bin/env bash
# The migration runner against a real throwaway cluster (started by ./gx test).
set -uo pipefail
. "$(dirname "$0")/../lib.sh"

passed=0
failed=0
check() { # description, then a command that must succeed
  local what=$1
  shift
  if "$@"; then
    passed=$((passed + 1))
    echo "ok - $what"
  else
    failed=$((failed + 1))
    echo "not ok - $what"
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

db() { gx_psql "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$1" "${@:2}"; }
fresh_db() {
  db postgres -c "drop database if exists $1 with (force)" -c "create database $1" >/dev/null
}
migrate() { # db folder -> runner output in $work/out, status returned
  PGHOST="$GX_TEST_PGROOT/sock" PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=$1 \
    "$GX_ROOT/tools/gx/migrate.sh" "$2" >"$work/out" 2>&1
}
migrate_many() { # db, then the runner's arguments
  local db=$1
  shift
  PGHOST="$GX_TEST_PGROOT/sock" PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=$db \
    "$GX_ROOT/tools/gx/migrate.sh" "$@" >"$work/out" 2>&1
}
out_has() { grep -q "$1" "$work/out"; }
query() { db "$1" -tAc "$2"; }

# Two files whose names sort in the opposite order to their writing: the
# second file needs the first one's table.
mkdir -p "$work/m"
echo "create table ledger (n int); insert into ledger values (1);" >"$work/m/20260101000000_create.sql"
echo "insert into ledger values (2);" >"$work/m/20260102000000_add.sql"
touch -d '2020-01-01' "$work/m/20260102000000_add.sql"
fresh_db mig_order

check "applies every file in name order" migrate mig_order "$work/m"
check "reports how many it applied" out_has "2 applied, 0 already there"
check "records each file with its checksum" test "$(query mig_order "select string_agg(name || ':' || length(checksum), ',' order by name) from gx_meta.applied_migrations")" = "20260101000000_create.sql:64,20260102000000_add.sql:64"

migrate mig_order "$work/m"
check "runs each file once" test "$(query mig_order "select string_agg(n::text, ',' order by n) from ledger")" = "1,2"
check "a second run applies nothing" out_has "0 applied, 2 already there"

echo "insert into ledger values (3);" >"$work/m/20260103000000_more.sql"
echo "insert into ledger values (20);" >"$work/m/20260102000000_add.sql"
check "refuses an edited migration" bash -c "! PGHOST='$GX_TEST_PGROOT/sock' PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=mig_order '$GX_ROOT/tools/gx/migrate.sh' '$work/m' >'$work/out' 2>&1"
check "names the edited file in one sentence" out_has "20260102000000_add.sql was edited after it was applied"
check "applies nothing after the refusal" test "$(query mig_order "select count(*) from ledger")" = 2

echo "insert into ledger values (2);" >"$work/m/20260102000000_add.sql"
echo "insert into ledger values (4); select 1/0;" >"$work/m/20260104000000_broken.sql"
migrate mig_order "$work/m"
check "a failing migration leaves nothing of itself" test "$(query mig_order "select string_agg(n::text, ',' order by n) from ledger")" = "1,2,3"
check "a failing migration is not recorded" test "$(query mig_order "select count(*) from gx_meta.applied_migrations where name like '%broken%'")" = 0
rm "$work/m/20260104000000_broken.sql"

rm "$work/m/20260101000000_create.sql"
check "refuses when an applied file is gone" bash -c "! PGHOST='$GX_TEST_PGROOT/sock' PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=mig_order '$GX_ROOT/tools/gx/migrate.sh' '$work/m' >'$work/out' 2>&1 && grep -q 'file is gone' '$work/out'"

mkdir -p "$work/bad"
echo "select 1;" >"$work/bad/add_things.sql"
fresh_db mig_bad
check "refuses a file that does not follow the naming" bash -c "! PGHOST='$GX_TEST_PGROOT/sock' PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=mig_bad '$GX_ROOT/tools/gx/migrate.sh' '$work/bad' >'$work/out' 2>&1 && grep -q 'YYYYMMDDHHMMSS_name.sql' '$work/out'"

# Area folders: one order by file name across the top folder and its areas,
# and one name never used twice.
mkdir -p "$work/areas/billing" "$work/areas/safety"
echo "create table area_log (n int);" >"$work/areas/20260101000000_base.sql"
echo "insert into area_log values (2);" >"$work/areas/safety/20260103000000_second.sql"
echo "insert into area_log values (1);" >"$work/areas/billing/20260102000000_first.sql"
fresh_db mig_areas
migrate mig_areas "$work/areas"
check "applies area folders in one name order" test "$(query mig_areas "select string_agg(n::text, ',') from area_log")" = "1,2"
echo "select 1;" >"$work/areas/billing/20260103000000_second.sql"
check "refuses one name in two areas" bash -c "! PGHOST='$GX_TEST_PGROOT/sock' PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=mig_areas '$GX_ROOT/tools/gx/migrate.sh' '$work/areas' >'$work/out' 2>&1 && grep -q 'Two migrations are named 20260103000000_second.sql' '$work/out'"

# Several folders: one order across them, one name never in two; a file
# given --instead takes the place of its namesake.
mkdir -p "$work/app" "$work/own" "$work/instead"
echo "create table two_log (n int);" >"$work/own/20260101000000_base.sql"
echo "insert into two_log values (1);" >"$work/app/20260102000000_first.sql"
echo "insert into two_log values (2);" >"$work/own/20260103000000_second.sql"
fresh_db mig_two
check "applies two folders in one name order" migrate_many mig_two "$work/app" "$work/own"
check "orders across the folders" test "$(query mig_two "select string_agg(n::text, ',') from two_log")" = "1,2"
echo "select 1;" >"$work/app/20260103000000_second.sql"
check "refuses one name in two folders" bash -c "! PGHOST='$GX_TEST_PGROOT/sock' PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=mig_two '$GX_ROOT/tools/gx/migrate.sh' '$work/app' '$work/own' >'$work/out' 2>&1 && grep -q 'Two migrations are named 20260103000000_second.sql' '$work/out'"
rm "$work/app/20260103000000_second.sql"
echo "create table two_log (n int); insert into two_log values (10);" >"$work/instead/20260101000000_base.sql"
fresh_db mig_instead
check "applies a file given instead of its namesake" migrate_many mig_instead --instead "$work/instead" "$work/app" "$work/own"
check "the namesake itself is not applied" test "$(query mig_instead "select string_agg(n::text, ',' order by n) from two_log")" = "1,2,10"
echo "select 1;" >"$work/instead/20260109000000_orphan.sql"
check "refuses a file that takes the place of none" bash -c "! PGHOST='$GX_TEST_PGROOT/sock' PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=mig_instead '$GX_ROOT/tools/gx/migrate.sh' --instead '$work/instead' '$work/app' '$work/own' >'$work/out' 2>&1 && grep -q 'takes the place of no migration' '$work/out'"

fresh_db mig_real
check "the project's migrations apply on a fresh database" migrate_many mig_real "$GX_ROOT/backend/db/migrations" "$GX_ROOT/backend/db/local"

db postgres -c "drop database mig_order with (force)" -c "drop database mig_bad with (force)" -c "drop database mig_areas with (force)" -c "drop database mig_real with (force)" -c "drop database mig_two with (force)" -c "drop database mig_instead with (force)" >/dev/null
echo "migrations: $passed passed, $failed failed"
[ $failed -eq 0 ]
