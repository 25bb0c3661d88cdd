#!/usr/bin/env bash
# Time to content of every page of the office app, opened by its menu entry
# in Debian's Chromium on the demo company, as its owner: a test build of the
# page served by `vite preview`, the local backend server over a throwaway
# cluster with the seed. bench/ui.mjs drives the browser, prints the table
# and holds the definition of each page's content beside its selector.
# GX_BENCH_RUNS (5) visits per page; GX_BENCH_UI_ONLY="Crew, Invoices" limits
# the pages to those menu entries.
set -euo pipefail
GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
# shellcheck source=../tools/gx/lib.sh
. "$GX_ROOT/tools/gx/lib.sh"
cd "$GX_ROOT"

[ -x /usr/bin/chromium ] || gx_die "/usr/bin/chromium is missing (Debian package chromium; ./gx setup installs it)."
[ -x "$GX_SERVER_BIN" ] || gx_die "the local backend server is not built (./gx build)."

dir=$(mktemp -d /tmp/gx-bench-ui.XXXXXX)
chmod 755 "$dir"
root="$dir/pg"
port=$(gx_free_port)
preview=""
cleanup() {
  [ -n "$preview" ] && kill "$preview" 2>/dev/null
  gx_server_stop "$dir/server"
  gx_pg_stop "$root"
  rm -rf "$dir"
}
trap cleanup EXIT

gx_pg_init "$root"
gx_pg_start "$root" "$port" fsync=off synchronous_commit=off full_page_writes=off
gx_psql "$root" "$port" postgres -c "create database bench" >/dev/null
echo "loading the demo company (a minute or so)"
mkdir -p "$dir/server/storage"
gx_db_prepare "$root" "$port" bench seed "$dir/server/storage" >/dev/null || exit 1

GX_PUBLISHABLE_KEY="sb_publishable_$(gx_random_token 24)"
GX_JWT_SECRET=$(gx_random_hex 48)
export GX_PUBLISHABLE_KEY GX_JWT_SECRET
page_port=$(gx_free_port)
export GX_ALLOWED_ORIGINS="http://127.0.0.1:$page_port"
gx_server_start "$root" "$port" bench 0 "$dir/server" || exit 1

(cd apps/admin && VITE_GX_BACKEND_URL=$GX_SERVER_URL VITE_GX_PUBLISHABLE_KEY=$GX_PUBLISHABLE_KEY VITE_GX_MODE=test \
  node "$GX_ROOT/node_modules/vite/bin/vite.js" build --logLevel warn --outDir "$dir/page" --emptyOutDir)
(cd apps/admin && exec node "$GX_ROOT/node_modules/vite/bin/vite.js" preview --outDir "$dir/page" \
  --host 127.0.0.1 --port "$page_port" --strictPort) >"$dir/preview.log" 2>&1 &
preview=$!
for _ in $(seq 1 100); do gx_port_busy "$page_port" && break; sleep 0.1; done
gx_port_busy "$page_port" || { cat "$dir/preview.log"; gx_die "vite preview did not start"; }

echo "machine load: $(cut -d' ' -f1-3 /proc/loadavg) on $(nproc) processors"
GX_UI_PAGE="http://127.0.0.1:$page_port/" GX_UI_BACKEND=$GX_SERVER_URL GX_SEED_PASSWORD=$GX_SEED_PASSWORD \
  node bench/ui.mjs
echo "machine load after: $(cut -d' ' -f1-3 /proc/loadavg)"
