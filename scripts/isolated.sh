#!/usr/bin/env bash
# Runs a command with its own loopback network and its own /tmp, so test runs
# of several checkouts on one machine, or the e2e files of one run, do not meet
# on the engine's fixed port, its lock file or an X display. Where namespaces are
# not available the command runs as is.
set -uo pipefail
if [ "${KIVO_ISOLATED:-}" != 1 ] && [ "${KIVO_NO_ISOLATION:-}" != 1 ] \
   && unshare --net --mount true 2>/dev/null && command -v ip >/dev/null; then
  # A checkout under /tmp keeps the shared /tmp (and so waits for the shared lock).
  private_tmp='mount -t tmpfs -o mode=1777 tmpfs /tmp &&'
  case "$PWD/" in /tmp/*) private_tmp= ;; esac
  # X servers in different namespaces get the same display numbers, and while one starts it keeps its
  # compiled keymap in /var/lib/xkb under its display's name.
  private_xkb=
  [ -d /var/lib/xkb ] && private_xkb='mount -t tmpfs tmpfs /var/lib/xkb &&'
  exec env KIVO_ISOLATED=1 unshare --net --mount --propagation private \
    bash -c "ip link set lo up && $private_tmp $private_xkb exec \"\$@\"" isolated "$@"
fi
exec "$@"
