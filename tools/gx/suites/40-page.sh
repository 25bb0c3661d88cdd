# The office page's unit and component tests (Vitest with happy-dom), after a
# strict type check of the whole page.
set -euo pipefail
cd "$GX_ROOT/apps/admin"
npx --no-install tsc --noEmit -p .
npx --no-install vitest run
