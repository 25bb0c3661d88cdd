# The city permit feeds: the scan against a copy of the seeded database and
# a local feed server (real HTTP, faults, a clock taken through a day).
set -uo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

tests="$GX_BUILD_DIR/backend/server/gx-permit-scan-tests"
[ -x "$tests" ] || { echo "permits: $tests is not built"; exit 1; }
db=$(gx_test_database permits) || exit 1
GX_TEST_DATABASE_URL=$(gx_db_url "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$db") "$tests"
