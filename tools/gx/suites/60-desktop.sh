# The desktop program: its rules without a window, the real window offscreen,
# the kept sign-in against a Secret Service, and the program under Xvfb.
set -uo pipefail
. "$GX_ROOT/tools/gx/lib.sh"

bin=$GX_BUILD_DIR/shell
tests=$GX_ROOT/shell/tests
work=$GX_TEST_DIR/desktop
shots=$GX_BUILD_DIR/shell/screenshots
[ -x "$bin/gantrex" ] || gx_die "The desktop program is not built (build/shell/gantrex)."
mkdir -p "$work/run" "$work/home" "$shots"
chmod 700 "$work/run"

# Test environments only: Chromium refuses to run as root with its sandbox.
export QTWEBENGINE_DISABLE_SANDBOX=1
export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu
export QT_LOGGING_RULES='qt.webenginecontext.info=false'
export XDG_RUNTIME_DIR=$work/run HOME=$work/home
# A logon of its own: a copy of the program that someone runs on this machine
# must not take the suite's starts as its own second starts.
export USER=gx-desktop-test-$$
unset XDG_CONFIG_HOME XDG_DATA_HOME XDG_CACHE_HOME

status=0
step() { # name command...
  local name=$1
  shift
  if "$@" >"$work/step.log" 2>&1; then
    echo "ok   $name"
  else
    echo "FAIL $name"
    tail -n 40 "$work/step.log"
    status=1
  fi
}

step "rules (unit tests)" "$bin/shell_unit_tests" --gtest_brief=1
step "window offscreen" env QT_QPA_PLATFORM=offscreen GX_SHOTS_DIR="$shots" "$bin/shell_window_tests"

# Save as PDF printed the fixture page with its backgrounds: its red heading is on the picture.
pdf_has_backgrounds() {
  rm -f "$shots"/page-*.png
  pdftoppm -png -r 50 -f 1 -l 1 "$shots/page.pdf" "$shots/page" || return 1
  local colours
  colours=$(convert "$shots"/page-1.png -format %c histogram:info:-) || return 1
  grep -q 'srgb(200,40,40)' <<<"$colours"
}
step "Save as PDF picture" pdf_has_backgrounds
step "update loop" "$bin/shell_update_tests"

# The program itself through an update: no update section, no update activity;
# an unreachable server is one "update check:" line; a signed release is
# installed beside the program and started.
updates_end_to_end() {
  local out=$work/update site=$work/update/site app=$work/update/app port pid
  mkdir -p "$site" "$app" "$out/release"
  cp "$bin/gantrex" "$app/gantrex"
  QT_QPA_PLATFORM=offscreen timeout 3 "$app/gantrex" --test-update-timing 50,50 --test-page-dir "$tests/pages" \
    >/dev/null 2>"$out/none.err"
  if grep -q 'update' "$out/none.err"; then echo "a build without an update section checked for updates"; return 1; fi

  port=$(gx_free_port)
  QT_QPA_PLATFORM=offscreen timeout 3 "$app/gantrex" --test-update-url "http://127.0.0.1:$port/latest.json" \
    --test-update-timing 50,600000 --test-page-dir "$tests/pages" >/dev/null 2>"$out/down.err"
  [ "$(grep -c '^update check: ' "$out/down.err")" = 1 ] || { echo "unreachable server:"; cat "$out/down.err"; return 1; }
  if grep -v '^update check: ' "$out/down.err" | grep -q update; then echo "more than the check line was logged"; return 1; fi

  minisign -G -W -f -p "$out/release.pub" -s "$out/release.key" >/dev/null
  printf '#!/bin/sh\necho started >"%s"\n' "$out/restarted" >"$out/release/gantrex"
  chmod 755 "$out/release/gantrex"
  tar -czf "$site/app.tar.gz" -C "$out/release" gantrex
  minisign -S -s "$out/release.key" -m "$site/app.tar.gz" -t "gantrex version:9.0.0" >/dev/null
  printf '{"version":"9.0.0","notes":"","pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"http://127.0.0.1:%s/app.tar.gz","signature":"%s"}}}' \
    "$port" "$(base64 -w0 "$site/app.tar.gz.minisig")" >"$site/latest.json"
  (cd "$site" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
  local server=$!
  for _ in $(seq 1 50); do gx_port_busy "$port" && break; sleep 0.1; done
  QT_QPA_PLATFORM=offscreen "$app/gantrex" --test-update-url "http://127.0.0.1:$port/latest.json" \
    --test-update-key "$(base64 -w0 "$out/release.pub")" --test-update-timing 100,600000 --test-update-answer now \
    --test-page-dir "$tests/pages" >/dev/null 2>"$out/install.err" &
  pid=$!
  for _ in $(seq 1 150); do [ -s "$out/restarted" ] && break; sleep 0.1; done
  kill $server
  for _ in $(seq 1 50); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  if kill -0 $pid 2>/dev/null; then kill $pid; echo "the old program kept running"; return 1; fi
  [ -s "$out/restarted" ] || { echo "the new version did not start:"; cat "$out/install.err"; return 1; }
  cmp -s "$app/gantrex" "$out/release/gantrex" || { echo "the new program is not in place"; return 1; }
  cmp -s "$app.old/gantrex" "$bin/gantrex" || { echo "the old program was not kept aside"; return 1; }
}
step "updates, program end to end" updates_end_to_end

step "kept sign-in, Secret Service" env QT_QPA_PLATFORM=offscreen HOME="$work/home-keep" \
  bash -c 'mkdir -p "$HOME" && exec dbus-run-session -- bash "$0" "$1"' "$tests/kept-sign-in.sh" "$bin/gantrex"

# The office page's sign-in screen in the real window against a local
# backend: keep the sign-in, reload, and come back signed in.
signin_end_to_end() {
  local page=$GX_TEST_DIR/desktop-page
  [ -f "$GX_ROOT/apps/admin/index.html" ] || { echo "the office page is not in this tree"; return 1; }
  [ -x "$GX_SERVER_BIN" ] || { echo "the local backend server is not built"; return 1; }
  GX_ALLOWED_ORIGINS=gantrex://localhost gx_test_backend desktop || return 1
  (cd "$GX_ROOT/apps/admin" && VITE_GX_BACKEND_URL=$GX_TEST_BACKEND_URL \
    VITE_GX_PUBLISHABLE_KEY=$GX_TEST_PUBLISHABLE_KEY VITE_GX_MODE=test \
    node "$GX_ROOT/node_modules/vite/bin/vite.js" build --logLevel warn --outDir "$page" --emptyOutDir) || return 1
  mkdir -p "$work/home-signin"
  env QT_QPA_PLATFORM=offscreen HOME="$work/home-signin" GX_SIGNIN_PAGE_DIR="$page" \
    GX_SIGNIN_BACKEND="$GX_TEST_BACKEND_URL" GX_SEED_PASSWORD="$GX_SEED_PASSWORD" GX_SHOTS_DIR="$shots" \
    dbus-run-session -- bash -c 'printf unlock | gnome-keyring-daemon --unlock --components=secrets >/dev/null &&
      exec "$0"' "$bin/shell_signin_tests"
}
step "kept sign-in, office page end to end" signin_end_to_end

# The program itself under Xvfb.
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

windows_named() { xwininfo -root -tree 2>/dev/null | grep -c "\"$1\"" || true; }

one_copy_per_logon() {
  local first second_status
  "$bin/gantrex" >"$work/first.log" 2>&1 &
  first=$!
  for _ in $(seq 1 100); do [ "$(windows_named Gantrex)" -ge 1 ] && break; sleep 0.1; done
  [ "$(windows_named Gantrex)" -ge 1 ] || { echo "no window appeared"; return 1; }
  sleep 2 # let the page paint before the screenshot
  import -window root "$shots/window.png"
  timeout 10 "$bin/gantrex" --test-page-dir /nonexistent
  second_status=$?
  [ $second_status -eq 0 ] || { echo "the second start ended with $second_status"; return 1; }
  kill -0 $first || { echo "the first copy ended"; return 1; }
  local mapped
  mapped=$(xwininfo -root -tree | grep '"Gantrex"' | grep -vc '1x1' || true)
  kill $first
  wait $first
  echo "Gantrex windows after the second start: $mapped"
  [ -s "$HOME/.config/ca.gantrex.office.test/window.ini" ] || { echo "the window memory was not written"; return 1; }
}
step "one copy per logon, screenshot" one_copy_per_logon

kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
[ $status -eq 0 ] && echo "desktop: every step passed (screenshot in $shots/window.png)"
exit $status
