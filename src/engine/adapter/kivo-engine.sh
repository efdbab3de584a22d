#!/bin/sh
# Starts the stock qbittorrent-nox with the command line and profile layout that Kivo uses.
#
# This engine has no --confirm-legal-notice: it reads the acceptance from its settings file, and with a
# terminal on its input it stops at the notice to ask. So the acceptance is written into that file
# before the engine starts, whatever the file held.
#
# The shell writes its settings to P/Kivo/config/Kivo.conf; the stock engine reads
# P/qBittorrent/config/qBittorrent.conf and saves it by replacing the file. So a plain Kivo.conf
# (written anew, or copied by a move of the data folder) is folded into the engine's file, and
# Kivo.conf becomes a relative link to it, which survives the engine's saves. No folder links:
# the profile must stay copyable file by file.
set -u
engine=/usr/bin/qbittorrent-nox
profile=

# Sets Accepted=true in the [LegalNotice] section (adding the section or the line as needed); the
# file is replaced in one step.
accept_legal_notice() {
  conf=$1
  tmp=$conf.kivo-legal.$$
  [ -f "$conf" ] || : > "$conf" || return 1
  awk '
    function accept() { if (inside && !done) { print "Accepted=true"; done = 1 } }
    /^[ \t]*\[.*\][ \t\r]*$/ {
      accept()
      inside = ($0 ~ /^[ \t]*\[LegalNotice\][ \t\r]*$/)
      if (inside) seen = 1
      print
      next
    }
    inside && /^[ \t]*Accepted[ \t]*=/ { accept(); next }
    { print }
    END {
      accept()
      if (!seen) { print "[LegalNotice]"; print "Accepted=true" }
    }
  ' "$conf" > "$tmp" && mv -f "$tmp" "$conf" || { rm -f "$tmp"; return 1; }
}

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
  # Kivo hands over a profile it checked with every folder above it: the user's own folder, which no
  # other account can rename or swap, so every name below is resolved inside it. A link or another
  # account's folder at its place is not started on.
  if [ -L "$profile" ] || { [ -e "$profile" ] && { [ ! -d "$profile" ] || [ ! -O "$profile" ]; }; }; then
    echo "kivo-engine: $profile is not a folder of this user's own" >&2
    exit 1
  fi
  kivo_dir=$profile/Kivo/config
  engine_dir=$profile/qBittorrent/config
  mkdir -p "$kivo_dir" "$engine_dir" || exit 1
  if [ -f "$kivo_dir/Kivo.conf" ] && [ ! -L "$kivo_dir/Kivo.conf" ]; then
    mv -f "$kivo_dir/Kivo.conf" "$engine_dir/qBittorrent.conf" || exit 1
  fi
  if [ ! -L "$kivo_dir/Kivo.conf" ]; then
    ln -s ../../qBittorrent/config/qBittorrent.conf "$kivo_dir/Kivo.conf" || exit 1
  fi
  accept_legal_notice "$engine_dir/qBittorrent.conf" || exit 1
fi

# The engine runs search plugins with the first python3 on its PATH: the installation's own python
# folder comes first.
here=$(cd "$(dirname "$0")" && pwd) && PATH=$here/../python:$PATH && export PATH

exec "$engine" "$@"
