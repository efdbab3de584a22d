#pragma once
// The update script of a portable copy: a POSIX sh script that runs after Kivo has ended. Kivo has
// already downloaded, verified and unpacked the archive into a private work folder; the script
// waits for Kivo and its engine to end, copies the new files over the program folder (restoring the
// old ones when the copy fails, and keeping the work folder with them when that fails too), starts Kivo
// again and logs each step to "kivo-update.log".
#include <string>
#include <string_view>
#include <vector>

namespace kivo::update {

inline constexpr int PORTABLE_EXIT_WAIT_POLLS = 120;
inline constexpr int PORTABLE_EXIT_WAIT_POLL_MS = 500;
inline constexpr int PORTABLE_SETTLE_MS = 800;

inline constexpr std::string_view PORTABLE_PLATFORM = "linux-x86_64";
inline constexpr std::string_view PORTABLE_SCRIPT_NAME = "kivo-portable-update.sh";
inline constexpr std::string_view PORTABLE_LOG_NAME = "kivo-update.log";
// Inside the work folder: the unpacked archive, whose top folder "Kivo" holds "kivo".
inline constexpr std::string_view PORTABLE_TREE_DIR = "tree";

// "Kivo_{version}_portable_linux-x86_64.tar.gz": the name the archive of `version` is offered and signed
// under.
std::string portable_archive_name(std::string_view version);
// "{base}/" and that name; its signature is the same address + ".minisig".
std::string portable_archive_url(std::string_view base_url, std::string_view version);

struct PortableScriptInput {
  std::string program_dir;  // "/" separators
  std::string archive_url;  // for the log
  std::string work_dir;     // the private folder holding the unpacked tree
  std::vector<int> pids;    // Kivo and its engine
};

// The script template; its slots are filled with `sh_single_quote`d values.
extern const std::string_view PORTABLE_UPDATE_SCRIPT;

std::string portable_update_script(const PortableScriptInput& input);

}  // namespace kivo::update
