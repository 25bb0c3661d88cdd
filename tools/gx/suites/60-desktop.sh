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
    tail -n 80 "$work/step.log"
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

# The paper and margins of a saved PDF: pdfinfo's page size, and where the
# first word starts (the page's own margins are 0, so that is the paper's).
pdf_paper() { # file width height left top (points)
  local size box
  size=$(pdfinfo "$1" | sed -n 's/^Page size: *\([0-9.]*\) x \([0-9.]*\) pts.*/\1 \2/p')
  box=$(pdftotext -bbox -f 1 -l 1 "$1" - | grep -m1 '<word' | sed 's/.*xMin="\([0-9.]*\)" yMin="\([0-9.]*\)".*/\1 \2/')
  echo "$1: page $size, first word at $box"
  awk -v s="$size" -v b="$box" -v w="$2" -v h="$3" -v l="$4" -v t="$5" 'BEGIN {
    split(s, p, " "); split(b, q, " ");
    ok = (p[1] - w)^2 < 1 && (p[2] - h)^2 < 1 && q[1] >= l && q[1] < l + 4 && (t == 0 || (q[2] >= t && q[2] < t + 6));
    exit ok ? 0 : 1 }'
}
pdf_papers() {
  # No @page rule: Letter with 1 cm (28.3 pt) margins; the heading sits 8 px
  # of body margin and 8 px of padding further in.
  pdf_paper "$shots/page.pdf" 612 792 39 0 || return 1
  # size: A5 landscape; margin: 20mm (56.7 pt).
  pdf_paper "$shots/paper.pdf" 595.28 419.53 56.5 56.5
}
step "Save as PDF paper and margins" pdf_papers
step "installer failure paths" "$bin/shell_installer_tests"
step "update loop" "$bin/shell_update_tests"

# The program itself through an update: no update section, no update activity;
# an unreachable server is one "update check:" line; a signed release replaces
# the program's folder, and the old copy ends once the new one runs.
updates_end_to_end() {
  local out=$work/update site=$work/update/site app=$work/update/app port pid
  mkdir -p "$site" "$app" "$out/release"
  cp "$bin/gantrex" "$app/gantrex"
  # Runs the program until `pattern` shows in its page's console or error
  # output (or 30 s pass), and one second more.
  run_until() { # err-file pattern options...
    local err=$1 pattern=$2 pid log=$out/console.log
    shift 2
    : >"$log"
    QT_QPA_PLATFORM=offscreen "$app/gantrex" --test-page-dir "$tests/pages" --test-console-log "$log" "$@" \
      >/dev/null 2>"$err" &
    pid=$!
    for _ in $(seq 1 300); do grep -q "$pattern" "$log" "$err" && break; sleep 0.1; done
    sleep 1
    kill $pid
    wait $pid
  }
  run_until "$out/none.err" '^loaded ' --test-update-timing 50,50
  if grep -q 'update' "$out/none.err"; then echo "a build without an update section checked for updates"; return 1; fi

  port=$(gx_free_port)
  run_until "$out/down.err" '^update check: ' --test-update-url "http://127.0.0.1:$port/latest.json" \
    --test-update-timing 50,600000
  [ "$(grep -c '^update check: ' "$out/down.err")" = 1 ] || { echo "unreachable server:"; cat "$out/down.err"; return 1; }
  if grep -v '^update check: ' "$out/down.err" | grep -q update; then echo "more than the check line was logged"; return 1; fi

  # The release is the program itself, so the new copy really starts and
  # takes over; the folder carries the marker that lets the updater replace it.
  echo marker >"$app/gantrex-folder.txt"
  cp "$bin/gantrex" "$app/gantrex-folder.txt" "$out/release/"
  minisign -G -W -f -p "$out/release.pub" -s "$out/release.key" >/dev/null
  tar -czf "$site/app.tar.gz" -C "$out/release" gantrex gantrex-folder.txt
  minisign -S -s "$out/release.key" -m "$site/app.tar.gz" -t "gantrex version:9.0.0" >/dev/null
  printf '{"version":"9.0.0","notes":"","pub_date":"2026-12-01T00:00:00Z","platforms":{"linux-x86_64":{"url":"http://127.0.0.1:%s/app.tar.gz","signature":"%s"}}}' \
    "$port" "$(base64 -w0 "$site/app.tar.gz.minisig")" >"$site/latest.json"
  (cd "$site" && exec python3 -m http.server "$port" --bind 127.0.0.1 >/dev/null 2>&1) &
  local server=$! lock=$XDG_RUNTIME_DIR/ca.gantrex.office.test.lock newpid=""
  for _ in $(seq 1 50); do gx_port_busy "$port" && break; sleep 0.1; done
  QT_QPA_PLATFORM=offscreen "$app/gantrex" --test-update-url "http://127.0.0.1:$port/latest.json" \
    --test-update-key "$(base64 -w0 "$out/release.pub")" --test-update-timing 100,600000 --test-update-answer now \
    --test-page-dir "$tests/pages" >/dev/null 2>"$out/install.err" &
  pid=$!
  # The old copy ends only once the new one holds the one-copy lock.
  for _ in $(seq 1 600); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
  kill $server
  if kill -0 $pid 2>/dev/null; then kill $pid; echo "the old program kept running:"; cat "$out/install.err"; return 1; fi
  newpid=$(cat "$lock" 2>/dev/null)
  [ -n "$newpid" ] && kill -0 "$newpid" 2>/dev/null || { echo "the new version is not running:"; cat "$out/install.err"; return 1; }
  [ "$(readlink "/proc/$newpid/exe")" = "$app/gantrex" ] || { echo "the lock is held by something else"; kill "$newpid"; return 1; }
  kill "$newpid"
  for _ in $(seq 1 50); do kill -0 "$newpid" 2>/dev/null || break; sleep 0.1; done
  cmp -s "$app/gantrex" "$out/release/gantrex" || { echo "the new program is not in place"; return 1; }
  cmp -s "$app.old/gantrex" "$bin/gantrex" || { echo "the old program was not kept aside"; return 1; }
}
step "updates, program end to end" updates_end_to_end

# The policy the program serves names the backend the embedded page is built
# against (./gx writes it to the page's settings, GX_SERVER_PORT included).
served_policy() {
  local expected=http://127.0.0.1:54321 url pid log=$work/policy.log
  url=$(grep -m1 '^VITE_GX_BACKEND_URL=' "$GX_ROOT/apps/admin/.env.local" 2>/dev/null | cut -d= -f2-)
  [ -n "$url" ] && expected=${url%/}
  : >"$log"
  QT_QPA_PLATFORM=offscreen "$bin/gantrex" --test-page-dir "$tests/pages" --test-console-log "$log" >/dev/null 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do grep -q '^policy ' "$log" && break; sleep 0.1; done
  kill $pid
  wait $pid
  grep -q "^policy .*connect-src 'self' $expected;" "$log" || {
    echo "the served policy does not name $expected:"
    grep '^policy ' "$log"
    return 1
  }
}
step "served policy names the page's backend" served_policy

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

# Two starts at the same moment: exactly one runs (the other may wait a
# moment for the first to answer, then ends).
starts_at_the_same_moment() {
  local a b alive try
  for try in 1 2 3; do
    "$bin/gantrex" --test-page-dir "$tests/pages" >/dev/null 2>&1 &
    a=$!
    "$bin/gantrex" --test-page-dir "$tests/pages" >/dev/null 2>&1 &
    b=$!
    for _ in $(seq 1 100); do
      alive=0
      kill -0 $a 2>/dev/null && alive=$((alive + 1))
      kill -0 $b 2>/dev/null && alive=$((alive + 1))
      [ $alive -le 1 ] && break
      sleep 0.1
    done
    sleep 1
    alive=0
    kill -0 $a 2>/dev/null && alive=$((alive + 1))
    kill -0 $b 2>/dev/null && alive=$((alive + 1))
    kill $a $b 2>/dev/null
    wait $a $b 2>/dev/null
    [ $alive = 1 ] || { echo "try $try: $alive copies running"; return 1; }
  done
}
step "two starts at the same moment run one copy" starts_at_the_same_moment

# Stopping with a command in flight: the stop signal (what closing the window
# does, File, Exit included) ends the process within 5 seconds, a second
# signal at once, and the next start shows a window again.
stop_page() { # name script
  mkdir -p "$work/stop/$1"
  printf '<!doctype html><html><head><meta charset="utf-8"><title>stop</title><script src="stop.js"></script></head><body></body></html>' \
    >"$work/stop/$1/index.html"
  printf '%s\n' "$2" >"$work/stop/$1/stop.js"
}
stop_page save-dialog "addEventListener('load', () => gxDesktop.invoke('save_text_file', {suggestedName: 'x', kind: 'csv', contents: 'a'}));"
stop_page pdf "addEventListener('load', () => {
  for (let i = 0; i < 20000; i++) document.body.appendChild(document.createElement('p')).textContent = 'Line ' + i + ' of a long report';
  gxDesktop.invoke('save_pdf', {suggestedName: 'long'}).then(() => console.log('command ended'));
});"
stop_page keyring "addEventListener('load', () => gxDesktop.invoke('trusted_session_load', {}).finally(() => console.log('command ended')));"

# gone_within seconds pid
gone_within() {
  local i
  for i in $(seq 1 $(($1 * 10))); do kill -0 "$2" 2>/dev/null || return 0; sleep 0.1; done
  return 1
}

stop_in_flight() { # kind [program options...]
  local kind=$1 pid started
  shift
  "$@" --test-page-dir "$work/stop/$kind" --test-console-log "$work/stop/$kind.log" >"$work/stop/$kind.out" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do [ "$(windows_named Gantrex)" -ge 1 ] && break; sleep 0.1; done
  case $kind in
    save-dialog)
      for _ in $(seq 1 100); do xwininfo -root -tree | grep -q '"Save the CSV file' && break; sleep 0.1; done
      xwininfo -root -tree | grep -q '"Save the CSV file' || { echo "$kind: no save dialog"; kill -9 $pid; return 1; } ;;
    keyring)
      # The read has reached the store that never answers.
      for _ in $(seq 1 300); do grep -q '^org.freedesktop' "$work/stop/keyring.calls" && break; sleep 0.1; done
      grep -q '^org.freedesktop' "$work/stop/keyring.calls" || { echo "$kind: the store was never asked"; kill -9 $pid; return 1; }
      sleep 1 ;;
    *) sleep 2 ;;
  esac
  if grep -q 'command ended' "$work/stop/$kind.log" 2>/dev/null; then
    echo "$kind: the command was no longer in flight"
    kill -9 $pid
    return 1
  fi
  started=$(date +%s%N)
  kill -TERM $pid
  if ! gone_within 5 $pid; then
    echo "$kind: still running 5 s after the stop signal"
    kill -TERM $pid
    gone_within 1 $pid || { echo "$kind: a second stop signal did not end it"; kill -9 $pid; }
    return 1
  fi
  echo "$kind: ended $((($(date +%s%N) - started) / 1000000)) ms after the stop signal"
  "$bin/gantrex" --test-page-dir "$tests/pages" >"$work/stop/$kind.next" 2>&1 &
  pid=$!
  for _ in $(seq 1 300); do [ "$(windows_named Gantrex)" -ge 1 ] && break; sleep 0.1; done
  [ "$(windows_named Gantrex)" -ge 1 ] || {
    echo "$kind: the next start showed no window"
    kill -0 $pid 2>/dev/null || echo "$kind: it ended: $(grep -v '^ ' "$work/stop/$kind.next" | tail -n 3)"
    kill $pid
    return 1
  }
  kill $pid
  gone_within 5 $pid
}
step "stop with a save dialog open" stop_in_flight save-dialog "$bin/gantrex"
step "stop while a PDF is written" stop_in_flight pdf "$bin/gantrex" --test-save-place "$work/stop/long.pdf"

# A credential store that never answers, as a locked keyring nobody unlocks
# looks to the program: a session bus of the step's own whose Secret Service
# swallows every call. The page reads the kept sign-in as it loads.
stop_with_silent_store() (
  local bus=$work/stop/bus service status
  : >"$work/stop/keyring.calls"
  dbus-daemon --session --fork --print-address=3 --print-pid=4 3>"$bus.address" 4>"$bus.pid" 2>/dev/null ||
    { echo "no session bus"; return 1; }
  export DBUS_SESSION_BUS_ADDRESS
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$bus.address")
  # The system's python3: the GObject bindings are a Debian package.
  /usr/bin/python3 "$tests/silent-secret-service.py" "$work/stop/keyring.calls" &
  service=$!
  for _ in $(seq 1 100); do grep -qx ready "$work/stop/keyring.calls" && break; sleep 0.1; done
  if grep -qx ready "$work/stop/keyring.calls"; then
    stop_in_flight keyring "$bin/gantrex"
    status=$?
  else
    echo "the silent Secret Service did not start"
    status=1
  fi
  kill $service "$(cat "$bus.pid")"
  wait $service 2>/dev/null
  return $status
)
step "stop while the credential store does not answer" stop_with_silent_store

# ./gx package: the .deb installed into a throwaway root and its menu entry's
# program started there; the release archive signed so the update check takes it.
package_installed() {
  local out=$work/package root=$work/package-root exec pid id
  rm -rf "$out" "$root"
  GX_PACKAGE_OUT=$out GX_RELEASE_KEY=$work/package-key/release.key bash "$GX_ROOT/tools/gx/package.sh" || return 1
  dpkg-deb -x "$out"/gantrex_*_amd64.deb "$root" || return 1
  dpkg-deb -f "$out"/gantrex_*_amd64.deb Depends | grep -q libqt6webenginecore6 || { echo "no Qt in Depends"; return 1; }
  id=$(sed -n 's/.*applicationId = "\(.*\)";/\1/p' "$GX_BUILD_DIR/shell/generated/BuildConfig.h")
  [ -f "$root/usr/share/icons/hicolor/scalable/apps/$id.svg" ] || { echo "no icon"; return 1; }
  [ -f "$root/opt/gantrex/gantrex-folder.txt" ] || { echo "the folder has no marker"; return 1; }
  exec=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/$id.desktop")
  [ "$exec" = /usr/bin/gantrex ] && [ -x "$root$exec" ] || { echo "the menu entry starts '$exec'"; return 1; }
  "$root$exec" >"$work/package.log" 2>&1 &
  pid=$!
  for _ in $(seq 1 100); do [ "$(windows_named Gantrex)" -ge 1 ] && break; sleep 0.1; done
  [ "$(windows_named Gantrex)" -ge 1 ] || { echo "the installed program showed no window"; cat "$work/package.log"; kill $pid; return 1; }
  [ "$(readlink "/proc/$pid/exe")" = "$root/opt/gantrex/gantrex" ] || { echo "another program ran"; kill $pid; return 1; }
  kill $pid
  wait $pid
  # The signature names the version, as the update check requires.
  local version archive
  version=$(dpkg-deb -f "$out"/gantrex_*_amd64.deb Version)
  archive=$out/gantrex-$version-linux-x86_64.tar.gz
  minisign -V -p "$work/package-key/release.pub" -m "$archive" | grep -qx "Trusted comment: gantrex version:$version" ||
    { echo "the release is not signed for $version"; return 1; }
  [ "$(tar -tzf "$archive" | sort | tr '\n' ' ')" = "gantrex gantrex-folder.txt " ] || { echo "the archive holds something else"; return 1; }
  python3 -c 'import json,sys,base64; d=json.load(open(sys.argv[1])); p=d["platforms"]["linux-x86_64"]
assert d["version"]==sys.argv[2] and p["url"].startswith("https://") and base64.b64decode(p["signature"])==open(sys.argv[3],"rb").read()' \
    "$out/latest.json" "$version" "$archive.minisig" || { echo "latest.json does not describe the release"; return 1; }
}
step "package installed in a throwaway root" package_installed

kill $xvfb 2>/dev/null
wait $xvfb 2>/dev/null
[ $status -eq 0 ] && echo "desktop: every step passed (screenshot in $shots/window.png)"
exit $status
