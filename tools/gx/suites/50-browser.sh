# The office page in Debian's Chromium against the real local backend with
# the seed: a test build (password sign-in) and a production build (e-mail
# code), served by `vite preview`.
set -euo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"
cd "$GX_ROOT/apps/admin"

[ -x /usr/bin/chromium ] || { echo "browser: /usr/bin/chromium is missing (Debian package chromium)"; exit 1; }
[ -x "$GX_SERVER_BIN" ] || { echo "browser: the local backend server is not built"; exit 1; }

page_port=$(gx_free_port)
page_origin="http://127.0.0.1:$page_port"
export GX_ALLOWED_ORIGINS=$page_origin
gx_test_backend page

# A production build refuses the local backend under its own address, so the
# production build reaches the same server under another name, which the
# browser resolves to 127.0.0.1.
backend_port=${GX_TEST_BACKEND_URL##*:}
production_backend="http://gx-backend.test:$backend_port"

# Both builds are served by one preview server (Vite allows one per project),
# each in its own folder.
pages="$GX_TEST_DIR/pages"
build() { # folder backend-url mode
  VITE_GX_BACKEND_URL=$2 VITE_GX_PUBLISHABLE_KEY=$GX_TEST_PUBLISHABLE_KEY VITE_GX_MODE=$3 \
    node "$GX_ROOT/node_modules/vite/bin/vite.js" build --logLevel warn --outDir "$pages/$1" --emptyOutDir
}
build test "$GX_TEST_BACKEND_URL" test
build production "$production_backend" production

node "$GX_ROOT/node_modules/vite/bin/vite.js" preview --outDir "$pages" --host 127.0.0.1 \
  --port "$page_port" --strictPort >"$GX_TEST_DIR/preview.log" 2>&1 &
preview=$!
trap 'kill "$preview" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do gx_port_busy "$page_port" && break; sleep 0.1; done
gx_port_busy "$page_port" || { cat "$GX_TEST_DIR/preview.log"; echo "browser: vite preview did not start"; exit 1; }

export GX_E2E_TEST_PAGE="$page_origin/test/" GX_E2E_PRODUCTION_PAGE="$page_origin/production/"
export GX_E2E_SHOTS="$GX_ROOT/test-results/page"
export GX_SEED_PASSWORD
# GX_E2E_ONLY (file name parts, e.g. "safety hours") runs only those files.
# shellcheck disable=SC2086
npx --no-install vitest run --config vitest.e2e.config.ts --reporter=verbose ${GX_E2E_ONLY:-}
