# The kept sign-in against a real Secret Service. Run inside dbus-run-session
# with HOME, XDG_RUNTIME_DIR and the display already set; $1 is the program.
set -euo pipefail
app=$1
pages=$(dirname "$0")/pages/keep
log=$HOME/keep-console.log
service=ca.gantrex.office.test.trusted-session
printf 'unlock' | gnome-keyring-daemon --unlock --components=secrets >/dev/null

fail() {
  echo "kept sign-in: $*" >&2
  echo "--- page console ---" >&2
  cat "$log" >&2 || true
  exit 1
}

run_once() { # how many "done" lines to wait for
  "$app" --test-page-dir "$pages" --test-console-log "$log" >/dev/null 2>&1 &
  local pid=$! i
  for i in $(seq 1 200); do
    [ "$(grep -c '^done$' "$log" 2>/dev/null || true)" = "$1" ] && break
    sleep 0.1
  done
  kill "$pid" 2>/dev/null || true
  wait "$pid" || true
  [ "$(grep -c '^done$' "$log" 2>/dev/null || true)" = "$1" ] || fail "the page did not finish run $1"
}

: >"$log"
run_once 1
# The record is the compact JSON text, e-mail in its normal form.
secret=$(secret-tool lookup server "$service" user trusted-session) || fail "nothing in the Secret Service after a save"
[[ $secret =~ ^\{\"email\":\"owner@example\.test\",\"refreshToken\":\"first\.token_1\",\"trustedSinceMs\":[0-9]+\}$ ]] ||
  fail "unexpected record: $secret"

run_once 2
expected='run 1
trusted_session_load answered null
trusted_session_save answered null
done
run 2
trusted_session_load answered {"email":"owner@example.test","refreshToken":"first.token_1"}
trusted_session_save answered null
trusted_session_load answered {"email":"owner@example.test","refreshToken":"second.token_2"}
trusted_session_clear answered null
trusted_session_load answered null
trusted_session_clear answered null
done'
[ "$(cat "$log")" = "$expected" ] || fail "the page saw something else"
if secret-tool lookup server "$service" user trusted-session >/dev/null 2>&1; then fail "clear left the record"; fi

# A record past its 30 days is deleted by the next load.
printf '{"email":"owner@example.test","refreshToken":"old.token_1","trustedSinceMs":1000}' |
  secret-tool store --label="$service" server "$service" user trusted-session type plaintext
: >"$log"
"$app" --test-page-dir "$pages" --test-console-log "$log" >/dev/null 2>&1 &
pid=$!
for i in $(seq 1 200); do grep -q '^done$' "$log" 2>/dev/null && break; sleep 0.1; done
kill "$pid" 2>/dev/null || true
wait "$pid" || true
grep -qx 'trusted_session_load answered null' "$log" || fail "an expired record was answered"
if secret-tool lookup server "$service" user trusted-session >/dev/null 2>&1; then fail "the expired record was kept"; fi
echo "kept sign-in: save, load after restart, renew, clear and expiry against the Secret Service"
