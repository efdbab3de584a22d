#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kivo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
# The program alone, in a folder of its own: never the test build's hooks, and no C++ tests.
build="$root/build-run"
"$root/scripts/build.sh" "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKIVO_TEST_HOOKS=OFF -DKIVO_BUILD_TESTS=OFF

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  # A virtual display of its own session, so that Ctrl+C reaches Kivo (which then exits in order) and
  # not the display under it; it ends with this script.
  fifo=$(mktemp -u)
  mkfifo "$fifo"
  setsid Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$fifo" 2>/dev/null &
  xvfb_pid=$!
  read -r num <"$fifo"
  rm -f "$fifo"
  trap 'kill "$xvfb_pid" 2>/dev/null || true' EXIT
  export DISPLAY=":$num"
  echo "No display found: Kivo runs on the virtual display $DISPLAY (Xvfb)."
  status=0
  "$build/kivo" "$@" || status=$?
  exit "$status"
fi
exec "$build/kivo" "$@"
