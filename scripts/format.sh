#!/usr/bin/env bash
# Formats the tree: the C++ sources with clang-format, the web interface with Prettier.
#   scripts/format.sh          rewrites the files
#   scripts/format.sh --check  changes nothing and fails when a file is not formatted, then lints the
#                              web interface with ESLint (what scripts/test.sh runs)
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root" || exit 1
mapfile -t sources < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = --check ]; then
  failed=0
  clang-format --dry-run --Werror "${sources[@]}" || failed=1
  (cd webui && npx prettier --check --log-level warn .) || failed=1
  (cd webui && npx eslint .) || failed=1
  [ "$failed" = 0 ] && echo "formatted and lint-free"
  exit "$failed"
fi
clang-format -i "${sources[@]}"
(cd webui && npx prettier --write --log-level warn .)
