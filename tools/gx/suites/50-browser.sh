# The office page in Debian's Chromium against the real local backend with
# the seed: a test build (password sign-in) and a production build (e-mail
# code), each served by `vite preview`.
set -euo pipefail
# shellcheck source=../lib.sh
. "$GX_ROOT/tools/gx/lib.sh"
cd "$GX_ROOT/apps/admin"

[ -x /usr/bin/chromium ] || { echo "browser: /usr/bin/chromium is missing (Debian package chromium)"; exit 1; }
[ -x "$GX_SERVER_BIN" ] || { echo "browser: the local backend server is not built"; exit 1; }

test_port=$(gx_free_port)
production_port=$(gx_free_port)
while [ "$production_port" = "$test_port" ]; do production_port=$(gx_free_port); done
test_page="http://127.0.0.1:$test_port/"
production_page="http://127.0.0.1:$production_port/"

export GX_ALLOWED_ORIGINS="http://127.0.0.1:$test_port,http://127.0.0.1:$production_port"
gx_test_backend page

# A production build refuses the local backend under its own address, so the
# production build reaches the same server under another name, which the
# browser resolves to 127.0.0.1.
backend_port=${GX_TEST_BACKEND_URL##*:}
production_backend="http://gx-backend.test:$backend_port"

build() { # out-dir backend-url mode
  VITE_GX_BACKEND_URL=$2 VITE_GX_PUBLISHABLE_KEY=$GX_TEST_PUBLISHABLE_KEY VITE_GX_MODE=$3 \
    node "$GX_ROOT/node_modules/vite/bin/vite.js" build --logLevel warn --outDir "$1" --emptyOutDir
}
build "$GX_TEST_DIR/page-test" "$GX_TEST_BACKEND_URL" test
build "$GX_TEST_DIR/page-production" "$production_backend" production

previews=()
stop_previews() {
  local pid
  for pid in "${previews[@]}"; do kill "$pid" 2>/dev/null || true; done
}
trap stop_previews EXIT

serve() { # out-dir port
  node "$GX_ROOT/node_modules/vite/bin/vite.js" preview --bypass-lock --outDir "$1" --host 127.0.0.1 \
    --port "$2" --strictPort >"$GX_TEST_DIR/preview-$2.log" 2>&1 &
  previews+=($!)
}
serve "$GX_TEST_DIR/page-test" "$test_port"
serve "$GX_TEST_DIR/page-production" "$production_port"
for port in "$test_port" "$production_port"; do
  for _ in $(seq 1 100); do gx_port_busy "$port" && break; sleep 0.1; done
  gx_port_busy "$port" || { cat "$GX_TEST_DIR/preview-$port.log"; echo "browser: vite preview did not start"; exit 1; }
done

export GX_E2E_TEST_PAGE=$test_page GX_E2E_PRODUCTION_PAGE=$production_page
export GX_E2E_SHOTS="$GX_ROOT/test-results/page"
export GX_SEED_PASSWORD
npx --no-install vitest run --config vitest.e2e.config.ts --reporter=verbose
