# Size of the office page: gzip bytes of the entry chunk (what the first
# screen loads) and of every lazy chunk. Budget: 50 KB gzip for the entry.
set -euo pipefail
GX_ROOT=${GX_ROOT:-$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)}
cd "$GX_ROOT/apps/admin"
budget=$((50 * 1024))
out=$(mktemp -d /tmp/gx-bench-page.XXXXXX)
trap 'rm -rf "$out"' EXIT
VITE_GX_BACKEND_URL=${VITE_GX_BACKEND_URL:-https://backend.invalid} \
  VITE_GX_PUBLISHABLE_KEY=${VITE_GX_PUBLISHABLE_KEY:-sb_publishable_bench} \
  VITE_GX_MODE=production \
  node "$GX_ROOT/node_modules/vite/bin/vite.js" build --logLevel warn --outDir "$out" --emptyOutDir

gz() { gzip -9 -c "$1" | wc -c; }
entry=$(grep -o 'src="\./assets/[^"]*\.js"' "$out/index.html" | head -n 1 | sed 's/^src="\.\///; s/"$//')
[ -n "$entry" ] || { echo "page: no entry script in index.html"; exit 1; }
entry_size=$(gz "$out/$entry")
css_size=0
for css in $(grep -o 'href="\./assets/[^"]*\.css"' "$out/index.html" | sed 's/^href="\.\///; s/"$//'); do
  css_size=$((css_size + $(gz "$out/$css")))
done
printf '%-40s %8s\n' "chunk" "gzip B"
printf '%-40s %8d\n' "entry $(basename "$entry")" "$entry_size"
printf '%-40s %8d\n' "entry styles" "$css_size"
for chunk in "$out"/assets/*.js; do
  [ "assets/$(basename "$chunk")" = "$entry" ] && continue
  printf '%-40s %8d\n' "lazy $(basename "$chunk")" "$(gz "$chunk")"
done
printf 'entry / budget: %d / %d B (%d%%)\n' "$entry_size" "$budget" $((entry_size * 100 / budget))
[ "$entry_size" -le "$budget" ] || { echo "page: the entry chunk is over its 50 KB gzip budget"; exit 1; }
