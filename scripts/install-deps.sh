#!/usr/bin/env bash
# Installs what Kivo needs to build, run and test on Debian 12, then the npm packages where they
# are missing or not those of the lock file.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

packages=(
  build-essential cmake pkg-config git ca-certificates curl
  libgtk-3-dev libwebkit2gtk-4.1-dev libayatana-appindicator3-dev
  nlohmann-json3-dev libcurl4-openssl-dev libsodium-dev libbrotli-dev libtorrent-rasterbar-dev libarchive-dev minisign libssl-dev
  libgtest-dev googletest
  qbittorrent-nox python3
  xvfb xauth dbus-x11 xdotool webkit2gtk-driver python3-gi gir1.2-gtk-3.0 at-spi2-core python3-pyatspi
  chromium mktorrent openbox python3-libtorrent xdg-utils libglib2.0-bin iproute2
  clang libclang-rt-14-dev llvm clang-format
  fonts-noto-cjk
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
node_ok=0
if command -v node >/dev/null && command -v npm >/dev/null; then
  major=$(node -p 'process.versions.node.split(".")[0]')
  [ "$major" -ge 20 ] && node_ok=1
fi
[ "$node_ok" = 1 ] || missing+=(nodejs npm)

if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi

# npm ci again over the packages of the same lock would only install them anew.
for dir in webui e2e; do
  if [ -f "$root/$dir/package-lock.json" ] && ! node "$root/scripts/lock-matches.mjs" "$root/$dir"; then
    (cd "$root/$dir" && npm ci --no-audit --no-fund --loglevel=error)
  fi
done
