# The office styles and controls: types, the rules and the controls' keyboard use in happy-dom,
# and the styles and the gallery of controls as Chromium paints them (screenshots of every style,
# mode and density under $GX_TEST_DIR/theme).
set -euo pipefail
cd "$GX_ROOT/packages/theme"
npx --no-install tsc --noEmit -p .
npx --no-install vitest run
