# One format per language: clang-format for C++, Prettier for the page's files.
set -uo pipefail
cd "$GX_ROOT"
status=0
mapfile -d '' cpp < <(git ls-files -z --cached --others --exclude-standard '*.cpp' '*.h')
if [ ${#cpp[@]} -gt 0 ]; then
  clang-format --dry-run -Werror "${cpp[@]}" || { echo "C++ files are not in the house format: run ./gx format"; status=1; }
fi
npx --no-install prettier --check --log-level warn . || { echo "Page files are not in the house format: run ./gx format"; status=1; }
[ $status -eq 0 ] && echo "format: C++ and page files in the house format"
exit $status
