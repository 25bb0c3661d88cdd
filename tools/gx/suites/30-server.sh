# The local backend server: C++ unit tests, wire tests with an independent
# client against a running server, and a short run of the grammar fuzzer
# (GX_FUZZ_SECONDS makes it longer).
set -uo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"
cd "$GX_ROOT"
status=0

echo "--- module layers"
bash tools/gx/tests/server-layers.test.sh || status=1

echo "--- unit tests (ctest)"
ctest --test-dir "$GX_BUILD_DIR/backend/server" --output-on-failure -j2 || status=1

echo "--- wire tests"
export GX_REFRESH_REUSE_SECONDS=2
export GX_ALLOWED_ORIGINS=http://127.0.0.1:5173
export GX_WIRE_ORIGIN=http://127.0.0.1:5173
GX_WIRE_PASSWORD=$(gx_random_token 12)
export GX_WIRE_PASSWORD
if gx_test_backend "${GX_SERVER_SUITE:-server}"; then
  db() { gx_psql "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$GX_TEST_DATABASE" "$@"; }
  if db -v password="$GX_WIRE_PASSWORD" -f backend/server/tests/wire/fixture.sql >/dev/null &&
    notice=$(db -f backend/server/tests/wire/storage-fixture.sql 2>&1); then
    # Storage rights follow company membership: a stand-in where the
    # database has no membership rules yet, else the seeded companies.
    if printf '%s' "$notice" | grep -q gx-wire-stand-in; then
      export GX_WIRE_COMPANY=0a11ce00-0000-4000-8000-000000000001
      export GX_WIRE_MEMBER_EMAIL=wire.a@example.test GX_WIRE_MEMBER_PASSWORD=$GX_WIRE_PASSWORD
      export GX_WIRE_OUTSIDER_EMAIL=wire.b@example.test GX_WIRE_OUTSIDER_PASSWORD=$GX_WIRE_PASSWORD
    else
      GX_WIRE_COMPANY=$(db -tAc "select id from public.tenants where name = 'Alder Ridge Builders'")
      # Receipts go only under an expense of the company.
      GX_WIRE_EXPENSE=$(db -tAc "select id from public.project_expenses where tenant_id = '$GX_WIRE_COMPANY' order by id limit 1")
      export GX_WIRE_COMPANY GX_WIRE_EXPENSE
      export GX_WIRE_MEMBER_EMAIL=owner@example.test GX_WIRE_MEMBER_PASSWORD=$GX_SEED_PASSWORD
      export GX_WIRE_OUTSIDER_EMAIL=owner.b@example.test GX_WIRE_OUTSIDER_PASSWORD=$GX_SEED_PASSWORD
    fi
    node --test --test-concurrency=1 backend/server/tests/wire/ || status=1
  else
    echo "the wire fixture did not load"
    status=1
  fi
  if grep -q -- "$GX_WIRE_PASSWORD" "$GX_TEST_SERVER_DIR/server.log"; then
    echo "a password reached the server log"
    status=1
  fi
else
  status=1
fi

[ "${GX_FUZZ_SECONDS:-20}" -gt 0 ] || exit $status
echo "--- fuzzing the query grammar"
if cmake --build "$GX_BUILD_DIR" --target gx-query-fuzz -j1 >"$GX_TEST_DIR/fuzz-build.log" 2>&1; then
  corpus="$GX_TEST_DIR/fuzz-corpus"
  mkdir -p "$corpus"
  cp backend/server/fuzz/corpus/* "$corpus/" 2>/dev/null || true
  "$GX_BUILD_DIR/backend/server/fuzz/gx-query-fuzz" -max_total_time="${GX_FUZZ_SECONDS:-20}" -max_len=4096 \
    -print_final_stats=0 "$corpus" >"$GX_TEST_DIR/fuzz.log" 2>&1 || {
    tail -n 40 "$GX_TEST_DIR/fuzz.log"
    echo "the grammar fuzzer found a fault (log above)"
    status=1
  }
  [ $status -ne 0 ] || grep -E '^#[0-9]+' "$GX_TEST_DIR/fuzz.log" | tail -n 1 | sed 's/^/fuzz: /'
else
  tail -n 20 "$GX_TEST_DIR/fuzz-build.log"
  echo "the grammar fuzzer did not build"
  status=1
fi
exit $status
