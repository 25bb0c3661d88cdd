# The office page in Debian's Chromium against the real local backend with
# the seed: a test build (password sign-in) and a production build (e-mail
# code), served by `vite preview`; and a production build against an empty
# office backend whose mail leaves through an SMTP relay the tests run.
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

# A production build refuses a backend that says it is for development, so
# a second server over the same database, with the same stored files and
# mailbox, stands in for the hosted service. The production build reaches it
# under another name, which the browser resolves to 127.0.0.1: a host name
# never decides what a backend is.
hosted_dir="$GX_TEST_DIR/server-page-hosted"
mkdir -p "$hosted_dir"
ln -s "$GX_TEST_SERVER_DIR/storage" "$hosted_dir/storage"
ln -s "$GX_TEST_SERVER_DIR/mailbox" "$hosted_dir/mailbox"
GX_BACKEND_KIND=production gx_server_start "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$GX_TEST_DATABASE" 0 "$hosted_dir"
echo "$hosted_dir" >>"$GX_TEST_DIR/servers"
production_backend="http://gx-backend.test:${GX_SERVER_URL##*:}"

# A company's own office backend, new: the migrations and nothing of the
# demo, its mail through the relay on this port (the office tests run it).
office_db=gx_office_browser
gx_db_drop "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$office_db"
gx_db_create "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$office_db"
gx_db_prepare "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$office_db" >/dev/null
office_dir="$GX_TEST_DIR/server-office-browser"
mkdir -p "$office_dir"
GX_E2E_OFFICE_SMTP_PORT=$(gx_free_port)
GX_E2E_OFFICE_SMTP_USER=office-relay
GX_E2E_OFFICE_SMTP_PASSWORD=$(gx_random_token 18)
(umask 077 && printf '%s\n' "$GX_E2E_OFFICE_SMTP_PASSWORD" >"$office_dir/relay-password")
export GX_E2E_OFFICE_SMTP_PORT GX_E2E_OFFICE_SMTP_USER GX_E2E_OFFICE_SMTP_PASSWORD
GX_BACKEND_KIND=office GX_INVITE_LINK_BASE="$page_origin/office" \
  GX_SMTP_HOST=127.0.0.1 GX_SMTP_PORT=$GX_E2E_OFFICE_SMTP_PORT GX_SMTP_TLS=none \
  GX_SMTP_USER=$GX_E2E_OFFICE_SMTP_USER GX_SMTP_PASSWORD_FILE="$office_dir/relay-password" \
  GX_MAIL_FROM=office@relay.test GX_PERMIT_SAMPLES_DIR="" GX_PERMIT_SCANS=0 \
  gx_server_start "$GX_TEST_PGROOT" "$GX_TEST_PGPORT" "$office_db" 0 "$office_dir"
echo "$office_dir" >>"$GX_TEST_DIR/servers"
export GX_E2E_OFFICE_BACKEND=$GX_SERVER_URL GX_E2E_OFFICE_SERVER_DIR=$office_dir

# Both builds are served by one preview server (Vite allows one per project),
# each in its own folder.
pages="$GX_TEST_DIR/pages"
build() { # folder backend-url mode
  VITE_GX_BACKEND_URL=$2 VITE_GX_PUBLISHABLE_KEY=$GX_TEST_PUBLISHABLE_KEY VITE_GX_MODE=$3 \
    node "$GX_ROOT/node_modules/vite/bin/vite.js" build --logLevel warn --outDir "$pages/$1" --emptyOutDir
}
build test "$GX_TEST_BACKEND_URL" test
build production "$production_backend" production
build office "$GX_E2E_OFFICE_BACKEND" production

node "$GX_ROOT/node_modules/vite/bin/vite.js" preview --outDir "$pages" --host 127.0.0.1 \
  --port "$page_port" --strictPort >"$GX_TEST_DIR/preview.log" 2>&1 &
preview=$!
trap 'kill "$preview" 2>/dev/null || true' EXIT
for _ in $(seq 1 100); do gx_port_busy "$page_port" && break; sleep 0.1; done
gx_port_busy "$page_port" || { cat "$GX_TEST_DIR/preview.log"; echo "browser: vite preview did not start"; exit 1; }

export GX_E2E_TEST_PAGE="$page_origin/test/" GX_E2E_PRODUCTION_PAGE="$page_origin/production/"
export GX_E2E_OFFICE_PAGE="$page_origin/office/"
export GX_E2E_SHOTS="$GX_ROOT/test-results/page"
export GX_SEED_PASSWORD
# GX_E2E_ONLY (file name parts, e.g. "safety hours") runs only those files.
# shellcheck disable=SC2086
npx --no-install vitest run --config vitest.e2e.config.ts --reporter=verbose ${GX_E2E_ONLY:-} || status=1
# The relay's password is a secret: it never reaches the office server's log.
if grep -qF -- "$GX_E2E_OFFICE_SMTP_PASSWORD" "$office_dir/server.log"; then
  echo "browser: the relay password reached the office server's log"
  status=1
fi
exit "${status:-0}"
