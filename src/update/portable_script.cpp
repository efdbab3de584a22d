/*
 * Builds the shell script that updates a portable installation after the program exits, and the
 * name and URL of the portable archive. portable_update_script fills the template's five slots
 * with single-quoted values: program folder, archive URL, work folder, process ids and the
 * INSTALLATION_FILES list. The script waits up to 120 half-second polls for those processes. It
 * then backs up the old top-level entries, copies the new ones over them, and restores the backup
 * if a copy fails. In every case it starts the program again.
 */
#include "update/portable_script.h"

#include <array>
#include <utility>

#include "update/install_tree.h"
#include "update/sh_quote.h"

namespace kivo::update {

// The script reads the new tree from tree/Kivo under the work folder and never unpacks it.
// running() cuts through the last ") " of /proc stat so a command name with blanks or parentheses
// cannot shift the state field. Exit status 2 from update means the restore failed; only then is
// the work folder, which holds the backup, kept.
const std::string_view PORTABLE_UPDATE_SCRIPT = R"SH(#!/bin/sh
# Kivo portable update: waits for Kivo and its engine to end, copies the new program files over
# the program folder and starts Kivo again. Written and started by Kivo; every step is logged.
portable=@PORTABLE@
archive_url=@ARCHIVE_URL@
work=@WORK@
pids=@PIDS@
needed=@NEEDED@
log="$portable/kivo-update.log"
src="$work/tree/Kivo"
backup="$work/backup"

log() {
  printf '%s %s\n' "$(date '+%Y-%m-%dT%H:%M:%S')" "$1" >>"$log" 2>/dev/null || :
}

# A process counts as ended once it is gone or only a zombie is left of it.
running() {
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  case $stat in Z* | X*) return 1 ;; esac
  return 0
}

any_running() {
  for pid in $pids; do
    if running "$pid"; then return 0; fi
  done
  return 1
}

# The top-level entries of the new tree, except the data folder, which stays as it is.
entries() {
  for entry in "$src"/* "$src"/.[!.]* "$src"/..?*; do
    [ -e "$entry" ] || [ -L "$entry" ] || continue
    name=${entry##*/}
    [ "$name" = data ] && continue
    printf '%s\n' "$name"
  done
}

# Fails when any entry could not be put back: the backup is then the only copy of the old program.
restore() {
  entries | (
    failed=0
    while IFS= read -r name; do
      rm -rf "$portable/$name" 2>/dev/null || failed=1
      if [ -e "$backup/$name" ] || [ -L "$backup/$name" ]; then
        if ! cp -a "$backup/$name" "$portable/" 2>/dev/null; then
          log "ERROR cannot restore $name"
          failed=1
        fi
      fi
    done
    exit "$failed"
  )
}

update() {
  if any_running; then
    echo "Kivo is still running"
    return 1
  fi
  for name in $needed; do
    if [ ! -f "$src/$name" ] || [ -L "$src/$name" ]; then
      echo "$name missing in archive"
      return 1
    fi
  done
  log "copy"
  if ! mkdir -p "$backup"; then
    echo "cannot create $backup"
    return 1
  fi
  if ! entries | (
    while IFS= read -r name; do
      if [ -e "$portable/$name" ] || [ -L "$portable/$name" ]; then
        cp -a "$portable/$name" "$backup/" 2>"$work/cp.err" || exit 1
      fi
    done
  ); then
    echo "backup failed: $(head -n 1 "$work/cp.err")"
    return 1
  fi
  if ! entries | (
    while IFS= read -r name; do
      cp -a --remove-destination "$src/$name" "$portable/" 2>"$work/cp.err" || exit 1
    done
  ); then
    echo "copy failed: $(head -n 1 "$work/cp.err")"
    restore || return 2
    return 1
  fi
}

log "start; wait for app exit"
polls=0
while any_running && [ "$polls" -lt 120 ]; do
  sleep 0.5
  polls=$((polls + 1))
done
sleep 0.8

log "update from $archive_url"
if message=$(update); then
  log "copy ok"
  status=0
else
  status=$?
  log "ERROR $message"
fi
if [ "$status" -eq 2 ]; then
  log "ERROR the old program could not be put back in full; its files stay in $backup"
else
  rm -rf "$work"
fi

log "relaunch"
cd "$portable" && setsid "$portable/kivo" </dev/null >/dev/null 2>&1 &
log "done"
)SH";

// For version 1.2.0 this gives "Kivo_1.2.0_portable_" followed by PORTABLE_PLATFORM and ".tar.gz";
// the URL joins base and name with one added slash.
std::string portable_archive_name(std::string_view version) {
  return "Kivo_" + std::string(version) + "_portable_" + std::string(PORTABLE_PLATFORM) + ".tar.gz";
}

std::string portable_archive_url(std::string_view base_url, std::string_view version) {
  return std::string(base_url) + "/" + portable_archive_name(version);
}

std::string portable_update_script(const PortableScriptInput& input) {
  std::string pids;
  // The ids are joined with single blanks into one quoted value, which the script's unquoted $pids
  // splits back into words.
  for (int pid : input.pids) pids += (pids.empty() ? "" : " ") + std::to_string(pid);
  // The files the installation needs; none of their names holds a blank or a pattern character.
  std::string needed;
  for (const auto name : INSTALLATION_FILES) needed += (needed.empty() ? "" : " ") + std::string(name);
  const std::array<std::pair<std::string_view, std::string>, 5> slots = {{
      {"@PORTABLE@", sh_single_quote(input.program_dir)},
      {"@ARCHIVE_URL@", sh_single_quote(input.archive_url)},
      {"@WORK@", sh_single_quote(input.work_dir)},
      {"@PIDS@", sh_single_quote(pids)},
      {"@NEEDED@", sh_single_quote(needed)},
  }};
  // One pass over the template, so a value never gets filled in again.
  std::string out;
  std::string_view rest = PORTABLE_UPDATE_SCRIPT;
  while (!rest.empty()) {
    bool filled = false;
    // Only a '@' starts a slot check; a '@' that begins no slot is copied like any other
    // character.
    if (rest.front() == '@') {
      for (const auto& [slot, value] : slots) {
        if (rest.starts_with(slot)) {
          out += value;
          rest.remove_prefix(slot.size());
          filled = true;
          break;
        }
      }
    }
    if (!filled) {
      out += rest.front();
      rest.remove_prefix(1);
    }
  }
  return out;
}

}  // namespace kivo::update
