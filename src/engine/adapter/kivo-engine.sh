#!/bin/sh
# Starts the stock qbittorrent-nox with the command line and profile layout that Kivo uses.
#
# The shell writes its settings to P/Kivo/config/Kivo.conf; the stock engine reads
# P/qBittorrent/config/qBittorrent.conf and saves it by replacing the file. So a plain Kivo.conf
# (written anew, or copied by a move of the data folder) is folded into the engine's file, and
# Kivo.conf becomes a relative link to it, which survives the engine's saves. No folder links:
# the profile must stay copyable file by file.
set -u
engine=/usr/bin/qbittorrent-nox
profile=

n=$#
while [ "$n" -gt 0 ]; do
  arg=$1
  shift
  n=$((n - 1))
  case $arg in
    --confirm-legal-notice) ;;  # unknown to this engine; the settings accept the notice
    --profile=*) profile=${arg#--profile=}; set -- "$@" "$arg" ;;
    *) set -- "$@" "$arg" ;;
  esac
done

if [ -n "$profile" ]; then
  kivo_dir=$profile/Kivo/config
  engine_dir=$profile/qBittorrent/config
  mkdir -p "$kivo_dir" "$engine_dir" || exit 1
  if [ -f "$kivo_dir/Kivo.conf" ] && [ ! -L "$kivo_dir/Kivo.conf" ]; then
    mv -f "$kivo_dir/Kivo.conf" "$engine_dir/qBittorrent.conf" || exit 1
  fi
  if [ ! -L "$kivo_dir/Kivo.conf" ]; then
    ln -s ../../qBittorrent/config/qBittorrent.conf "$kivo_dir/Kivo.conf" || exit 1
  fi
fi

exec "$engine" "$@"
