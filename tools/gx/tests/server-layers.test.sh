# The server's folders depend on each other in one direction only: an
# include from one folder into another is an edge, and no path of edges may
# lead back to where it started. Prints each cycle found.
set -uo pipefail
src="${1:-${GX_ROOT:-.}/backend/server/src}"
edges=$(cd "$src" && grep -rHo --include='*.h' --include='*.cpp' '^#include "[a-z_]*/' . |
  sed -E 's|^\./([a-z_]+)/[^:]*:#include "([a-z_]+)/$|\1 \2|; t; d' | awk '$1 != $2' | sort -u)
cycles=$(printf '%s\n' "$edges" | awk '
  NF == 2 { out[$1] = out[$1] " " $2; nodes[$1]; nodes[$2] }
  function visit(n, path,   i, k, next_) {
    if (n in onPath) { found[path] = 1; return }
    if (n in done) return
    onPath[n] = 1
    k = split(out[n], next_, " ")
    for (i = 1; i <= k; i++) visit(next_[i], path " -> " next_[i])
    delete onPath[n]
    done[n] = 1
  }
  END { for (n in nodes) visit(n, n); for (c in found) print c }')
if [ -n "$cycles" ]; then
  echo "the server's folders include each other in a circle:"
  printf '%s\n' "$cycles" | sed 's/^/  /'
  exit 1
fi
echo "server folders: no include cycle ($(printf '%s\n' "$edges" | grep -c .) edges between folders)"
