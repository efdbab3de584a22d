#!/usr/bin/env bash
# Configures and builds Kivo into the given folder with the given CMake settings:
#   scripts/build.sh FOLDER [-DNAME=VALUE ...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=$1
shift
cmake -S "$root" -B "$out" "$@"
cmake --build "$out" -j"$(nproc)"
