#pragma once
// A folder of records, one file each, that outlive the process whatever ends it: a record is written
// whole to a file of its own, flushed to the disk and renamed into place, so a reader finds it whole
// or not at all. The folder is opened once, never through a link, and every file in it is named
// relative to that opened folder, so a folder swapped beneath it later is never written or read.
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"

namespace kivo::platform {

class RecordFolder {
 public:
  // Opens (making it when missing, mode 0700) the folder `name` in `parent`: `parent` must pass
  // open_private_dir (it and every folder above it), and `name` is the user's own, no link, and is
  // made the user's alone.
  static Result<RecordFolder> open(const std::filesystem::path& parent, std::string_view name);

  RecordFolder(RecordFolder&&) noexcept;
  RecordFolder& operator=(RecordFolder&&) noexcept;
  ~RecordFolder();

  // Writes `bytes` as the record `name` (one path component not starting with "."), replacing one of
  // that name. The new name reaches the disk with the next `sync`.
  Result<void> write(std::string_view name, std::string_view bytes);
  // Flushes the folder itself: every record written before is there after a power cut.
  Result<void> sync();
  // The names of the records, sorted; files starting with "." (writes a crash cut short) are left out.
  std::vector<std::string> names() const;
  // The record's bytes: only a regular file of the user's own, with one link, that no other account
  // may write and that is at most `limit` bytes; never through a link, never waiting on a FIFO.
  Result<std::string> read(std::string_view name, std::size_t limit) const;
  // Removes the record (a link or anything else at its place included; what a link leads to stays).
  void remove(std::string_view name);
  // The file `name` in the folder's parent, with the checks of `read`; none when nothing stands there.
  Result<std::optional<std::string>> read_beside(std::string_view name, std::size_t limit) const;
  void remove_beside(std::string_view name);
  // Removes the files that writes cut short left behind.
  void remove_unfinished();
  // For messages.
  const std::filesystem::path& path() const;

 private:
  struct Open;
  explicit RecordFolder(std::unique_ptr<Open> open);
  std::unique_ptr<Open> open_;
};

}  // namespace kivo::platform
