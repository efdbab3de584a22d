#include "arguments/add_arguments.h"

#include "platform/common/text.h"
#include "platform/files.h"

namespace kivo::arguments {

namespace {
constexpr std::string_view kTorrentExtension = ".torrent";
}  // namespace

bool is_link_argument(std::string_view a) {
  return (a.size() >= 7 && (a.starts_with("magnet:") || a.starts_with("http://"))) ||
         (a.size() >= 8 && a.starts_with("https://"));
}

bool is_torrent_file_argument(const std::string& arg) {
  const std::string lower = platform::ascii_lowercase(arg);
  return lower.size() >= kTorrentExtension.size() && std::string_view(lower).ends_with(kTorrentExtension);
}

std::string argument_in_folder(const std::string& arg, const std::string& cwd) {
  if (is_link_argument(arg) || !is_torrent_file_argument(arg) || arg.starts_with('/') || !cwd.starts_with('/'))
    return arg;
  return cwd.ends_with('/') ? cwd + arg : cwd + "/" + arg;
}

std::vector<std::string> skipped_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> skipped;
  bool asked = false;
  for (std::size_t i = 1; i < args.size(); ++i) {
    const std::string& a = args[i];
    asked |= a != "--minimized";
    const bool usable = is_link_argument(a) ||
                        (is_torrent_file_argument(a) && platform::regular_file_readable(a, PENDING_ADD_FILE_LIMIT));
    if (!usable) skipped.push_back(a);
  }
  if (!asked) skipped.clear();
  return skipped;
}

std::vector<std::string> restart_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> kept;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (!is_link_argument(args[i]) && !is_torrent_file_argument(args[i])) kept.push_back(args[i]);
  }
  return kept;
}

}  // namespace kivo::arguments
