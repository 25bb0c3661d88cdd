# Reads the sample city exports with the backend's own feed readers, as the
# server's scan does, so the demo inbox is scored by each company's profile.
# Needs the built server; without it the server scans the feeds when it
# starts (they were never read), and only the next seed step's saved and
# dismissed permits are missing.
set -euo pipefail
if [ ! -x "${GX_SERVER_BIN:-}" ]; then
  echo "gx: the server is not built yet: the demo permit feeds are read when it starts" >&2
  exit 0
fi
# The scan's log lines are shown only when it fails.
if ! out=$(GX_DATABASE_URL=$GX_SEED_DATABASE_URL GX_PERMIT_SAMPLES_DIR="$GX_ROOT/backend/server/permits/samples" \
  "$GX_SERVER_BIN" scan-permits 2>&1); then
  printf '%s\n' "$out" >&2
  exit 1
fi
