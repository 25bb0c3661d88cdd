# The database's own tests: pgTAP files of backend/db/tests, each in its own
# rolled-back transaction, against a fresh copy of the seeded template.
set -uo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

db=$(gx_test_database sql) || exit 1
shopt -s nullglob
# Area folders (tests/safety/ and so on) hold their own files; lib/ holds
# the helpers the tests include.
tests=("$GX_ROOT"/backend/db/tests/*.sql)
for file in "$GX_ROOT"/backend/db/tests/*/*.sql; do
  case "$file" in "$GX_ROOT"/backend/db/tests/lib/*) continue ;; esac
  tests+=("$file")
done
if [ ${#tests[@]} -eq 0 ]; then
  echo "sql: no test files in backend/db/tests"
  exit 1
fi

export PGHOST="$GX_TEST_PGROOT/sock" PGPORT=$GX_TEST_PGPORT PGUSER=postgres PGDATABASE=$db
export PGOPTIONS="-c client_min_messages=warning"
if command -v pg_prove >/dev/null 2>&1; then
  pg_prove --failures --ext .sql "${tests[@]}"
else
  # pg_prove comes with libtap-parser-sourcehandler-pgtap-perl; without it,
  # prove reads the same TAP from psql.
  prove --failures --exec "psql -X -q -tA -v ON_ERROR_STOP=1 --pset pager=off -f" "${tests[@]}"
fi
status=$?

# The same rules seen from outside: every persona against the REST interface
# of a running server, over its own copy of the seeded template.
echo "--- cross-company sweep over REST"
# The sweep's own rows include queued lead e-mails: the server's mail sender
# must not send them while the tables are compared.
if GX_MAIL_SENDER_SECONDS=3600 gx_test_backend sweep; then
  PGDATABASE=$GX_TEST_DATABASE GX_SEED_PASSWORD=$GX_SEED_PASSWORD \
    node --test "$GX_ROOT/backend/db/tests/rest-sweep.test.mjs" || status=1
else
  status=1
fi
exit $status
