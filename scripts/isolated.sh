#!/usr/bin/env bash
# Runs a command with its own loopback network and its own /tmp, so test runs
# of several checkouts on one machine, or the e2e files of one run, do not meet
# on the engine's fixed port, its lock file or an X display. Where namespaces are
# not available the command runs as is.
set -uo pipefail
if [ "${KIVO_ISOLATED:-}" != 1 ] && [ "${KIVO_NO_ISOLATION:-}" != 1 ] \
   && unshare --net --mount true 2>/dev/null && command -v ip >/dev/null; then
  private_tmp='mount -t tmpfs -o mode=1777 tmpfs /tmp &&'
  # A checkout under /tmp stays in sight: the shared /tmp is set aside on /mnt (in this namespace
  # only) and the checkout's top folder is bound back to its place in the new one. Without /mnt the
  # shared /tmp is kept (and so is its lock).
  case "$PWD/" in
    /tmp/*)
      top=${PWD#/tmp/}
      export KIVO_TMP_TOP=${top%%/*}
      if [ -d /mnt ]; then
        private_tmp='mount --rbind /tmp /mnt && '$private_tmp' mkdir -p "/tmp/$KIVO_TMP_TOP" &&
          mount --bind "/mnt/$KIVO_TMP_TOP" "/tmp/$KIVO_TMP_TOP" &&'
      else
        private_tmp=
      fi
      ;;
  esac
  # X servers in different namespaces get the same display numbers, and while one starts it keeps its
  # compiled keymap in /var/lib/xkb under its display's name.
  private_xkb=
  [ -d /var/lib/xkb ] && private_xkb='mount -t tmpfs tmpfs /var/lib/xkb &&'
  exec env KIVO_ISOLATED=1 unshare --net --mount --propagation private \
    bash -c "ip link set lo up && $private_tmp $private_xkb exec \"\$@\"" isolated "$@"
fi
exec "$@"
