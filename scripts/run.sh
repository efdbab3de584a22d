#!/usr/bin/env bash
# Installs what is missing, builds, and starts Kivo.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh"

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  exec 3< <(Xvfb -displayfd 1 -screen 0 1600x1000x24 -nolisten tcp 2>/dev/null)
  read -r num <&3
  export DISPLAY=":$num"
  echo "No display found: Kivo runs on the virtual display $DISPLAY (Xvfb)."
fi
exec "$root/build/kivo" "$@"
