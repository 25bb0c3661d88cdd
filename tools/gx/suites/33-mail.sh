# Outgoing mail: the lead e-mail sender and the bounce reader against a copy
# of the seeded database, a local SMTP relay and a local bounce mailbox.
set -uo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"

tests="$GX_BUILD_DIR/backend/server/gx-mail-tests"
[ -x "$tests" ] || { echo "mail: $tests is not built"; exit 1; }
db=$(gx_test_database mail) || exit 1
GX_TEST_DATABASE_URL=$(gx_db_url "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$db") "$tests"
