#!/usr/bin/env bash
# Configures and builds everything (shell, tests, web interface) into build/.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"
cmake -S . -B build -DCMAKE_BUILD_TYPE="${KIVO_BUILD_TYPE:-RelWithDebInfo}" "$@"
cmake --build build -j"$(nproc)"
