# Runs the demo's queued contact searches with the backend's own search, as
# the server's job does, against the stand-in registry, maps service and
# builders' websites (backend/server/contacts/stand-ins). Needs the built
# server; without it the server runs them when it starts.
set -euo pipefail
if [ ! -x "${GX_SERVER_BIN:-}" ]; then
  echo "gx: the server is not built yet: the demo contact searches run when it starts" >&2
  exit 0
fi
# The search's log lines are shown only when it fails.
if ! out=$(GX_DATABASE_URL=$GX_SEED_DATABASE_URL GX_BACKEND_KIND=development \
  GX_CONTACT_STAND_INS="$GX_ROOT/backend/server/contacts/stand-ins" \
  GX_MAPS_API_KEY="stand-in-$(head -c 9 /dev/urandom | base64 | tr '+/' '-_')" \
  GX_CONTACT_SITE_PAUSE_MS=100 GX_CONTACT_SEARCH_LIMIT_SECONDS=20 \
  "$GX_SERVER_BIN" search-contacts 2>&1); then
  printf '%s\n' "$out" >&2
  exit 1
fi
