# The office styles: types, the rules in happy-dom, and the styles as Chromium paints them
# (screenshots of every style and mode under $GX_TEST_DIR/theme).
set -euo pipefail
cd "$GX_ROOT/packages/theme"
npx --no-install tsc --noEmit -p .
npx --no-install vitest run
