# The contact search: the search job against a copy of the seeded database
# and the stand-in world (registry, maps place service, builders' websites
# and their name server), with a clock of the test's own across a month.
set -uo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

tests="$GX_BUILD_DIR/backend/server/gx-contact-search-tests"
[ -x "$tests" ] || { echo "contacts: $tests is not built"; exit 1; }
db=$(gx_test_database contacts) || exit 1
GX_TEST_DATABASE_URL=$(gx_db_url "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$db") "$tests"
