#pragma once
// Which command-line arguments name torrents to add. Plain functions of the arguments and the files
// they name: a second start uses them before any toolkit is loaded.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kivo::arguments {

// A ".torrent" argument larger than this is no torrent.
inline constexpr std::size_t PENDING_ADD_FILE_LIMIT = 100u << 20;

// "magnet:" or "http://" and at least 7 bytes, or "https://" and at least 8 (case-sensitive).
bool is_link_argument(std::string_view arg);
// Ends with ".torrent" in any letter case.
bool is_torrent_file_argument(const std::string& arg);

// A later start's argument as this process reads it: a relative ".torrent" path names the file in
// the folder that start ran in (`cwd`, when it is absolute); anything else stays as it is.
std::string argument_in_folder(const std::string& arg, const std::string& cwd);

// Of the arguments after the first (the program path), those that give no record, found without
// reading any file, "--minimized" among them; none when that is all there is (the system's own start
// asks for nothing to be added).
std::vector<std::string> skipped_arguments(const std::vector<std::string>& args);

// The arguments a restarted Kivo gets: those after the program path, without the torrents and links,
// which this process has taken already.
std::vector<std::string> restart_arguments(const std::vector<std::string>& args);

}  // namespace kivo::arguments
