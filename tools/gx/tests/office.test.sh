#!/usr/bin/env bash
# The office's backups, restore and upgrades against the throwaway cluster of
# ./gx test: data written, backed up, changed and restored as it was; newer
# data kept without a yes; an upgrade applied once after its backup; an older
# version refused; which nightly backups are kept.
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
    [ -s "$work/out" ] && sed 's/^/    /' "$work/out"
  fi
}

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

export GX_OFFICE_STATE="$work/state" GX_OFFICE_PGROOT=$GX_TEST_PGROOT GX_OFFICE_PG_PORT=$GX_TEST_PGPORT
export GX_OFFICE_DB=gx_office_roundtrip GX_OFFICE_MIGRATIONS="$work/migrations" \
  GX_OFFICE_LOCAL_MIGRATIONS="$work/local"
cp -R "$GX_ROOT/backend/db/migrations" "$work/migrations"
cp -R "$GX_ROOT/backend/db/local" "$work/local"
office() { bash "$GX_ROOT/tools/gx/office.sh" "$@" >"$work/out" 2>&1; }
query() { gx_psql "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$GX_OFFICE_DB" -tAc "$1"; }
storage="$work/state/server/storage"
backups() { ls "$work/state/backups"; }
out_has() { grep -q -- "$1" "$work/out"; }

# A new office: the migrations and nothing of the demo.
check "a new office database gets the migrations" office prepare
check "and no company, no demo data" test "$(query 'select count(*) from public.tenants')" = 0
check "its first start is still to come" test "$(query 'select app.office_needs_first_start()')" = t
check "its secrets are readable by their owner alone" test "$(stat -c %a "$work/state/secrets.env")" = 600
check "a new database is not backed up: there is nothing to keep" test -z "$(backups)"

query "select app.office_first_start('Kettle Point Renovations', 'Maya Okafor', 'maya@kettlepoint.test')" >/dev/null
mkdir -p "$storage/field/a"
echo "first photo" >"$storage/field/a/one.jpg"

check "a backup is made by hand" office backup
saved=$(backups | grep -- '-manual$')
check "it holds a custom-format dump and the stored files" \
  bash -c "head -c 5 '$work/state/backups/$saved/database.dump' | grep -q PGDMP && tar -tf '$work/state/backups/$saved/files.tar' | grep -q one.jpg"

# Changed after the backup: the company renamed, a file gone, another added.
query "update public.tenants set name = 'Renamed Ltd'" >/dev/null
rm "$storage/field/a/one.jpg"
echo "second photo" >"$storage/field/a/two.jpg"

office restore "$saved"
check "a restore over newer data is refused without a yes" test $? -ne 0
check "and says why" out_has "changes made after its last backup"
check "and changes nothing" test "$(query 'select name from public.tenants')" = "Renamed Ltd"

check "with a yes it restores" office restore "$saved" --yes
check "the company as it was" test "$(query 'select name from public.tenants')" = "Kettle Point Renovations"
check "its owner as it was" test "$(query "select count(*) from auth.users where email = 'maya@kettlepoint.test'")" = 1
check "the stored file back, the later one gone" \
  bash -c "[ \"\$(cat '$storage/field/a/one.jpg')\" = 'first photo' ] && [ ! -e '$storage/field/a/two.jpg' ]"
check "the replaced data was backed up first" test "$(backups | grep -c -- '-before-restore$')" = 1
before_restore=$(backups | grep -- '-before-restore$')
check "the data as it was before is in that backup" \
  bash -c "'$GX_PG_BIN/pg_restore' -f - --data-only -t tenants '$work/state/backups/$before_restore/database.dump' | grep -q 'Renamed Ltd'"

# Going forward again to data another backup holds loses nothing unsaved,
# but it is newer than the manual one: going back once more asks again.
check "restoring the later backup needs no yes" office restore "$before_restore"
check "and brings its data" test "$(query 'select name from public.tenants')" = "Renamed Ltd"
office restore "$saved"
check "going back over a later backup's data asks for a yes" test $? -ne 0
check "restoring what the office already holds does nothing" office restore "$before_restore"
check "and says so" out_has "nothing to restore"

# An upgrade: a new version brings a migration; it is applied after a backup, once.
echo "create table public.gx_upgrade_probe (n int);" >"$work/migrations/20261220025900_upgrade_probe.sql"
check "a newer version starts" office prepare
check "after backing up" test "$(backups | grep -c -- '-before-upgrade$')" = 1
upgrade=$(backups | grep -- '-before-upgrade$')
check "that backup is from before the change" \
  bash -c "! '$GX_PG_BIN/pg_restore' -l '$work/state/backups/$upgrade/database.dump' | grep -q gx_upgrade_probe"
check "and the change is applied" test "$(query "select to_regclass('public.gx_upgrade_probe') is not null")" = t
check "starting the same version again changes nothing" office prepare
check "and makes no backup" test "$(backups | grep -c -- '-before-upgrade$')" = 1

office backup
upgraded=$(backups | grep -- '-manual$' | tail -n 1)

rm "$work/migrations/20261220025900_upgrade_probe.sql"
office prepare
check "an older version refuses the database" test $? -ne 0
check "and names what it does not know" out_has "newer version of Gantrex (it has the change 20261220025900_upgrade_probe.sql"
office restore "$upgraded" --yes
check "nor does it restore a backup made by the newer version" out_has "made by a newer version"
check "the backup from before the upgrade takes it back" office restore "$upgrade" --yes
check "and then the older version starts" office prepare
check "on the data as it was" test "$(query "select to_regclass('public.gx_upgrade_probe') is null")" = t

# Which backups the nightly rounds keep: 7 days and 4 weeks.
names=$(
  for day in $(seq 0 40); do
    d=$(date -u -d "2026-12-19 - $day days" +%Y%m%d)
    echo "${d}T020000Z-nightly"
  done
  echo "20261219T120000Z-nightly"
  echo "20261101T080000Z-manual"
  for n in 1 2 3 4 5 6; do echo "2026120${n}T090000Z-before-upgrade"; done
)
removed=$(printf '%s\n' "$names" | LC_ALL=C sort |
  bash -c ". '$GX_ROOT/tools/gx/office.sh'; office_backups_to_remove")
kept=$(LC_ALL=C comm -23 <(printf '%s\n' "$names" | LC_ALL=C sort) <(printf '%s\n' "$removed" | LC_ALL=C sort))
expected="20261101T080000Z-manual
20261203T090000Z-before-upgrade
20261204T090000Z-before-upgrade
20261205T090000Z-before-upgrade
20261206T090000Z-before-upgrade
20261129T020000Z-nightly
20261206T020000Z-nightly
20261213T020000Z-nightly
20261214T020000Z-nightly
20261215T020000Z-nightly
20261216T020000Z-nightly
20261217T020000Z-nightly
20261218T020000Z-nightly
20261219T120000Z-nightly"
check "7 daily and 4 weekly nightly backups are kept, with every manual one and 4 before upgrades" \
  test "$kept" = "$(printf '%s\n' "$expected" | LC_ALL=C sort)"
[ "$kept" = "$(printf '%s\n' "$expected" | LC_ALL=C sort)" ] || printf 'kept:\n%s\n' "$kept"

# The nightly backup is due once a day, from the backup hour on.
due() { bash -c ". '$GX_ROOT/tools/gx/office.sh'; office_nightly_due $(date -d "$1" +%s)"; }
not_due() { ! due "$1"; }
check "not due before the backup hour" not_due "2026-12-19 01:30"
check "due after it when none was taken today" due "2026-12-19 02:30"
mkdir -p "$work/state/backups/20261219T023000Z-nightly"
printf 'kind=nightly\ntaken=%s\n' "$(date -u -d '2026-12-19 02:30' +%FT%TZ)" >"$work/state/backups/20261219T023000Z-nightly/backup.txt"
check "not due again the same day" not_due "2026-12-19 23:00"
check "due the next day" due "2026-12-20 02:00"

gx_db_drop "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$GX_OFFICE_DB"
echo "office: $passed passed, $failed failed"
[ "$failed" -eq 0 ]
