#pragma once
// Kivo's own files: reads that never wait on a FIFO and stay within a size, writes that never go
// through a link planted at the file's place and replace a file in one step, and the checks that
// decide whether a folder is the user's alone.
#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/result.h"

namespace kivo::platform {

// "<file>: <the system's message for the error number>".
Error file_error(const std::filesystem::path& file, int error_number);

enum class FileAccess {
  Keep,     // the replaced file's permissions; a new file gets the usual ones for the user
  Private,  // readable and writable by the user alone
};

// Writes `data` to a new file, created exclusively in the folder of `file`, flushes it to the disk and
// renames it over `file`: a reader (or the next start after a crash or a full disk) finds the old
// content or the new, never a part. Whatever stands at `file` (a file, a link, a FIFO) is replaced,
// never written through: a link's target stays as it was. On failure the old entry is untouched and
// the temporary file removed.
Result<void> replace_file(const std::filesystem::path& file, std::string_view data,
                          FileAccess access = FileAccess::Keep);

// Creates `file`, which must not exist yet (an error when anything, a link included, stands there),
// readable and writable by the user alone, and writes all of `data`. On failure `error_number`, when
// given, gets the system's error number.
Result<void> create_new_file(const std::filesystem::path& file, std::string_view data, int* error_number = nullptr);

// Creates `dir` (and its parents) when missing, makes it the user's alone (mode 0700) and writes `name`
// (one path component) in it with replace_file, private. The folder must pass ensure_private_dir.
Result<std::filesystem::path> write_private_file(const std::filesystem::path& dir, std::string_view name,
                                                 std::string_view bytes);

// Opens `file` to append to it, created readable and writable by the user alone when missing (or
// emptied first with `truncate`); never through a link and never waiting on a FIFO.
Result<std::FILE*> open_for_append(const std::filesystem::path& file, bool truncate = false);

// The largest settings file read.
inline constexpr std::size_t SETTINGS_FILE_LIMIT = 1 << 20;

// The bytes of a regular file (links followed) of at most `limit` bytes. Anything else (a folder, a
// FIFO, a device, a larger file) is an error, found without waiting on it.
Result<std::string> read_regular_file(const std::filesystem::path& file, std::size_t limit);
// Whether read_regular_file would find a file it may read there, found without reading it.
bool regular_file_readable(const std::filesystem::path& file, std::size_t limit);
// The same, but none when nothing stands at `file`.
Result<std::optional<std::string>> read_file_if_present(const std::filesystem::path& file, std::size_t limit);

struct TextFile {
  bool exists = false;  // false: the file is absent and text is empty
  std::string text;
};
// The file as UTF-8 text. Fails when it exists but cannot be read, is not valid UTF-8 or is larger
// than `limit`.
Result<TextFile> read_text_file(const std::filesystem::path& file, std::size_t limit = SETTINGS_FILE_LIMIT);

// A settings file that exists but could not be read is kept beside as "<name>.unreadable" (replacing
// an older one) before a write replaces it, so that no write destroys what it could not read.
Result<void> keep_unreadable(const std::filesystem::path& file);
inline constexpr const char* UNREADABLE_SUFFIX = ".unreadable";

// The entry's metadata can be read, links followed (absent, dangling or inaccessible: false).
bool metadata_readable(const std::filesystem::path& path);
// A regular file, links followed.
bool is_regular_file_followed(const std::filesystem::path& path);

// Whether a folder may hold the user's data, judged with every folder above it up to the root (the
// rule of OpenSSH's StrictModes): the folder itself must be the user's own, not a link, and writable by
// no other account; each folder above it must belong to the user or to root and be writable by no
// other account unless it is sticky (as /tmp is: no one renames there what is not theirs). Links in
// the folders above are followed and where they lead is judged by the same rule; such a link must be
// the user's or root's. A group's write counts as no other account's only when the user belongs to
// the group (as primary group or listed member) and no other account does (member list, primary
// group); an empty group, or one the user is not in, holds others. A relative folder is taken from
// the current folder.
enum class FolderTrust {
  Absent,  // nothing stands there (or it cannot be looked at): whoever writes creates it
  Ours,
  NotAFolder,
  Link,             // a link stands there, leads nowhere, loops, or another account may change it
  OtherOwner,       // it belongs to another account
  WritableByAll,    // every account may write in it (mode o+w)
  WritableByGroup,  // its group may write in it, and holds other accounts or not the user
};
struct PathTrust {
  FolderTrust trust = FolderTrust::Absent;
  std::filesystem::path folder;  // the folder the verdict is about: the one asked for, or one above it
};
PathTrust path_trust(const std::filesystem::path& dir);
FolderTrust folder_trust(const std::filesystem::path& dir);
// Why a folder is refused, for the log ("it belongs to another account"); empty for Absent and Ours.
std::string_view folder_trust_reason(FolderTrust trust);
// "<folder>: <reason>", naming the folder above `dir` when that is the one refused.
std::string path_trust_error(const std::filesystem::path& dir, const PathTrust& trust);
// Whether another account may have made the folder or may change what it holds: a folder to pass over
// rather than to use or to repair.
bool foreign_folder(FolderTrust trust);

// A folder opened after path_trust found it and every folder above it the user's: what is opened
// through it (openat, never following a link) is in that folder, whatever is renamed meanwhile, and
// since no other account can rename a folder of the chain, its path keeps naming it too.
class TrustedFolder {
 public:
  TrustedFolder() = default;
  TrustedFolder(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {}
  ~TrustedFolder();
  TrustedFolder(TrustedFolder&& other) noexcept;
  TrustedFolder& operator=(TrustedFolder&& other) noexcept;
  TrustedFolder(const TrustedFolder&) = delete;
  TrustedFolder& operator=(const TrustedFolder&) = delete;
  int fd() const { return fd_; }
  const std::filesystem::path& path() const { return path_; }

 private:
  int fd_ = -1;
  std::filesystem::path path_;
};

// Opens `dir` through descriptors from the root, each folder judged as path_trust does as it is
// opened. With `create`, missing folders are made on the way (mode 0700) inside folders that passed;
// without it a missing folder is an error.
Result<TrustedFolder> open_trusted_folder(const std::filesystem::path& dir, bool create = false);

// Creates `dir` (and the folders above it, mode 0700) or takes the existing one, which must pass
// folder_trust (never a link), and takes away every access of other accounts.
Result<void> ensure_private_dir(const std::filesystem::path& dir);
// The same, with the folder kept open.
Result<TrustedFolder> open_private_dir(const std::filesystem::path& dir);

// Files in a trusted folder, by one path component (`name`), never through a link at its place:
// replace_file, open_for_append and read_own_file_if_present relative to the folder's descriptor.
Result<void> replace_file_in(const TrustedFolder& dir, std::string_view name, std::string_view data,
                             FileAccess access = FileAccess::Keep);
Result<std::FILE*> open_for_append_in(const TrustedFolder& dir, std::string_view name, bool truncate = false);
Result<std::optional<std::string>> read_own_file_in(const TrustedFolder& dir, std::string_view name, std::size_t limit);
// As read_file_if_present, for `name` in the folder (a link there is followed).
Result<std::optional<std::string>> read_file_in(const TrustedFolder& dir, std::string_view name, std::size_t limit);
// Whether `name` in the folder is a regular file, links followed.
bool regular_file_in(const TrustedFolder& dir, std::string_view name);
// Renames the entry `from` to `to` within the folder (both one path component), replacing `to`.
Result<void> rename_in(const TrustedFolder& dir, std::string_view from, std::string_view to);

// As read_file_if_present, but never through a link, and only a file of the user's own that neither a
// group nor every account may write: anything else is an error.
Result<std::optional<std::string>> read_own_file_if_present(const std::filesystem::path& file, std::size_t limit);

}  // namespace kivo::platform
