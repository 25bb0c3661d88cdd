# Start-up of the desktop program: process start to the start page painted,
# beside a bare web view loading an empty page, runs interleaved in one go;
# then the memory (PSS) of all the program's processes.
set -uo pipefail
. "$GX_ROOT/tools/gx/lib.sh"

bin=$GX_BUILD_DIR/shell
runs=${GX_BENCH_RUNS:-7}
[ -x "$bin/gantrex" ] && [ -x "$bin/shell_bare_view" ] || gx_die "Build the desktop program first (./gx build)."
work=$(mktemp -d /tmp/gx-bench-desktop.XXXXXX)
trap 'kill $xvfb 2>/dev/null; rm -rf "$work"' EXIT
mkdir -p "$work/run" && chmod 700 "$work/run"

export QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu QT_LOGGING_RULES='qt.webenginecontext.info=false'
[ "$(id -u)" -eq 0 ] && export QTWEBENGINE_DISABLE_SANDBOX=1
export XDG_RUNTIME_DIR=$work/run HOME=$work/home USER=gx-bench-$$
exec 3>"$work/display"
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
exec 3>&-
for _ in $(seq 1 50); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(cat "$work/display")"

pss_of_tree() { # pid -> kB of PSS of the process and all its descendants
  local total=0 pid kb
  for pid in $1 $(pgrep -P "$1") $(for c in $(pgrep -P "$1"); do pgrep -P "$c"; done); do
    kb=$(awk '/^Pss:/ {print $2}' "/proc/$pid/smaps_rollup" 2>/dev/null || echo 0)
    total=$((total + ${kb:-0}))
  done
  echo "$total"
}

time_one() { # kind -> "ms pss_kb"
  local log=$work/$1.log start painted pid pss=0
  rm -rf "$HOME" && mkdir -p "$HOME"
  : >"$log"
  start=$(date +%s%3N)
  if [ "$1" = program ]; then
    "$bin/gantrex" --test-report-painted --test-console-log "$log" >/dev/null 2>&1 &
  else
    "$bin/shell_bare_view" "$log" >/dev/null 2>&1 &
  fi
  pid=$!
  for _ in $(seq 1 300); do grep -q '^painted ' "$log" && break; sleep 0.02; done
  painted=$(grep -m1 '^painted ' "$log" | cut -d' ' -f2)
  if [ "$1" = program ]; then
    sleep 1.5
    pss=$(pss_of_tree "$pid")
  fi
  kill "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  [ -n "$painted" ] || { echo "fail 0"; return; }
  echo "$((painted - start)) $pss"
}

program=() bare=() pss=()
for i in $(seq 1 "$runs"); do
  read -r ms kb < <(time_one bare)
  bare+=("$ms")
  read -r ms kb < <(time_one program)
  program+=("$ms")
  pss+=("$kb")
  printf 'run %d: program %s ms, bare view %s ms, program PSS %s MB\n' "$i" "${program[-1]}" "${bare[-1]}" $((kb / 1024))
done

median() { printf '%s\n' "$@" | sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
mp=$(median "${program[@]}")
mb=$(median "${bare[@]}")
mpss=$(median "${pss[@]}")
echo "start to painted, median of $runs: program $mp ms, bare web view $mb ms, ratio $(awk -v a="$mp" -v b="$mb" 'BEGIN {printf "%.2f", a / b}') (goal at most 1.30)"
echo "memory of all the program's processes (PSS), median: $((mpss / 1024)) MB (goal under 300 MB)"
