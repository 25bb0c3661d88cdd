# The local backend server again, built with AddressSanitizer and
# UndefinedBehaviorSanitizer (the "sanitize" CMake preset): its unit tests
# and wire tests, failing on any finding. The build folder stays between
# runs, so a run rebuilds only what changed. The grammar fuzzer is built
# with both sanitizers already and runs in the server suite.
set -uo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"
cd "$GX_ROOT"

dir="$GX_ROOT/build-sanitize"
if [ ! -f "$dir/build.ninja" ]; then
  cmake --preset sanitize >"$GX_TEST_DIR/sanitize-cmake.log" 2>&1 || {
    tail -n 30 "$GX_TEST_DIR/sanitize-cmake.log"
    echo "the sanitizer build could not be configured"
    exit 1
  }
fi
cmake --build --preset sanitize -j "${GX_JOBS:-2}" || {
  echo "the sanitizer build failed"
  exit 1
}

# Any finding stops the program with a report; UBSan's reports are kept
# fatal by -fno-sanitize-recover.
export ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:detect_stack_use_after_return=0
export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
status=0
GX_BUILD_DIR="$dir" GX_SERVER_SUITE=sanitize GX_FUZZ_SECONDS=0 bash tools/gx/suites/30-server.sh || status=1

# Leaks are reported when the server stops, so stop it before reading its log.
server_dir="$GX_TEST_DIR/server-sanitize"
gx_server_stop "$server_dir"
if grep -h -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:|SUMMARY: (Address|Undefined|Leak)' \
  "$server_dir"/server.log* 2>/dev/null | head -n 20 | grep .; then
  echo "the sanitizers found faults in the server (report in $server_dir/server.log)"
  grep -h -A 30 -E 'ERROR: (AddressSanitizer|LeakSanitizer)|runtime error:' "$server_dir"/server.log* | head -n 80
  status=1
fi
exit $status
