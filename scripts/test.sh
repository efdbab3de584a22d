#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test suite.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh" || exit 1
# The test build: its own folder, with the C++ tests and the hooks the end-to-end tests drive Kivo by.
build="$root/build-test"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=Debug -DKIVO_TEST_HOOKS=ON -DKIVO_BUILD_TESTS=ON || exit 1

failed=()
echo "== format and lint (clang-format, Prettier, ESLint)"
"$root/scripts/format.sh" --check || failed+=(format)

echo "== web interface unit tests (vitest)"
(cd "$root/webui" && npx vitest run) || failed+=(vitest)

echo "== web interface type and accessibility check (svelte-check)"
(cd "$root/webui" && npx svelte-check --tsconfig ./tsconfig.json --fail-on-warnings) || failed+=(svelte-check)

echo "== .torrent reader fuzz loop (${KIVO_WEB_FUZZ_SECONDS:=30} s)"
(cd "$root/webui" && KIVO_WEB_FUZZ_SECONDS=$KIVO_WEB_FUZZ_SECONDS npm run fuzz) || failed+=(web-fuzz)

if [ -f "$root/e2e/package.json" ]; then
  echo "== end-to-end tests"
  (cd "$root/e2e" && KIVO_BUILD="$build" node run.mjs) || failed+=(e2e)
fi

echo "== shell tests (ctest)"
(cd "$build" && "$root/scripts/isolated.sh" flock /tmp/kivo-engine-8384.lock ctest --output-on-failure -j"$(nproc)") || failed+=(ctest)

echo "== fuzzing (libFuzzer, ${KIVO_FUZZ_SECONDS:=20} s per target)"
"$root/scripts/fuzz.sh" "$KIVO_FUZZ_SECONDS" || failed+=(fuzz)

if [ ${#failed[@]} -gt 0 ]; then
  echo "FAILED suites: ${failed[*]}"
  exit 1
fi
echo "All test suites passed."
