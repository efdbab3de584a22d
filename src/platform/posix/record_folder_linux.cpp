/*
 * Opens a record folder beneath a private parent and keeps descriptors for both the folder and its
 * parent. Every later write, read, listing and removal names its file relative to those
 * descriptors, never by path. RecordFolder::open makes and checks the folder. write replaces one
 * file without flushing the folder, and sync then flushes the folder once for the batch. Names
 * starting with "." are treated as writes cut short: names() hides them and remove_unfinished
 * deletes them.
 */
#include "platform/record_folder.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "platform/files.h"
#include "platform/posix/fd_linux.h"
#include "platform/posix/files_at_linux.h"

namespace kivo::platform {
namespace fs = std::filesystem;

namespace {

// A record's name: one component, and not one of the files a write in progress makes.
bool usable_name(std::string_view name) { return one_component(name) && name.front() != '.'; }

// The folder, opened never through a link: the user's own, and no other account's to write.
Result<int> open_own_folder(int at, const fs::path& shown, const char* name) {
  // O_NOFOLLOW refuses a link as the last component (ELOOP), and O_DIRECTORY refuses anything but
  // a folder (ENOTDIR). Both are reported as one message below; any other errno becomes a plain
  // file error.
  Fd fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd)
    return errno == ELOOP || errno == ENOTDIR ? err(shown.string() + ": not a folder of the user's own (a link?)")
                                              : file_error(shown, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return file_error(shown, errno);
  // Ownership is judged on the opened descriptor rather than the path, so it describes the very
  // folder that later calls use.
  if (st.st_uid != ::geteuid()) return err(shown.string() + ": it belongs to another account");
  // release hands the descriptor to the caller, which must close it from then on; otherwise Fd
  // would close it on return.
  return fd.release();
}

}  // namespace

// State owned by a RecordFolder: the path, used only in messages, and descriptors of the folder
// and of its parent, which all file access is relative to.
struct RecordFolder::Open {
  fs::path path;
  Fd fd;
  Fd parent_fd;
};

RecordFolder::RecordFolder(std::unique_ptr<Open> open) : open_(std::move(open)) {}
RecordFolder::RecordFolder(RecordFolder&&) noexcept = default;
RecordFolder& RecordFolder::operator=(RecordFolder&&) noexcept = default;
RecordFolder::~RecordFolder() = default;

Result<RecordFolder> RecordFolder::open(const fs::path& parent, std::string_view name) {
  // Checked before anything is created, so a name that usable_name rejects makes nothing on disk.
  if (!usable_name(name)) return err(std::string(name) + ": not a folder name");
  // The parent, judged with every folder above it, made the user's alone, and kept open: what is made
  // and opened in it is named relative to this descriptor, never by its path again.
  auto top = open_private_dir(parent);
  if (!top) return err(top.error());
  // A close-on-exec duplicate of the parent's descriptor, kept for read_beside and remove_beside
  // apart from top.
  Fd parent_fd(::fcntl(top->fd(), F_DUPFD_CLOEXEC, 0));
  if (!parent_fd) return file_error(parent, errno);
  struct stat st {};
  const fs::path path = parent / std::string(name);
  const std::string component(name);
  // EEXIST is accepted: whatever already stands at the name is then opened and judged by
  // open_own_folder, not assumed to be a folder.
  if (::mkdirat(parent_fd.get(), component.c_str(), 0700) != 0 && errno != EEXIST) return file_error(path, errno);
  const auto opened = open_own_folder(parent_fd.get(), path, component.c_str());
  if (!opened) return err(opened.error());
  auto open = std::make_unique<Open>();
  open->path = path;
  open->fd.reset(*opened);
  open->parent_fd.reset(parent_fd.release());
  if (::fstat(open->fd.get(), &st) != 0) return file_error(path, errno);
  // The mode is reset only when group or others hold any bit (mode & 077). For example, 0755
  // becomes 0700, while 0700 or 0500 is left as it is.
  if ((st.st_mode & 077) != 0 && ::fchmod(open->fd.get(), 0700) != 0) return file_error(path, errno);
  return RecordFolder(std::move(open));
}

Result<void> RecordFolder::write(std::string_view name, std::string_view bytes) {
  if (!usable_name(name)) return err(std::string(name) + ": not a record name");
  // The folder is flushed once for a batch, by sync().
  return replace_file_at(open_->fd.get(), open_->path, std::string(name), bytes, FileAccess::Private, false);
}

Result<void> RecordFolder::sync() {
  // fsync on the folder descriptor makes the renames of earlier writes durable; a batch of writes
  // needs only this one call.
  if (::fsync(open_->fd.get()) != 0) return file_error(open_->path, errno);
  return ok();
}

namespace {

// Every entry of the folder but "." and "..", read through a descriptor of its own.
std::vector<std::string> entries(int folder) {
  std::vector<std::string> found;
  // Reopening "." gives fdopendir a descriptor that closedir may close, while the folder's own
  // descriptor stays open.
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // Failure gives an empty list, so names() returns nothing and remove_unfinished removes nothing,
  // with no error reported.
  if (fd < 0) return found;
  DIR* dir = ::fdopendir(fd);
  if (dir == nullptr) {
    ::close(fd);
    return found;
  }
  while (const dirent* e = ::readdir(dir)) {
    const std::string_view n = e->d_name;
    if (n != "." && n != "..") found.emplace_back(n);
  }
  ::closedir(dir);
  return found;
}

}  // namespace

std::vector<std::string> RecordFolder::names() const {
  auto found = entries(open_->fd.get());
  // Drops names starting with ".", that is, writes cut short.
  std::erase_if(found, [](const std::string& n) { return !usable_name(n); });
  // Sorted, so callers get the same order whatever order readdir returns.
  std::sort(found.begin(), found.end());
  return found;
}

Result<std::string> RecordFolder::read(std::string_view name, std::size_t limit) const {
  const fs::path shown = open_->path / std::string(name);
  if (!usable_name(name)) return err(shown.string() + ": not a record name");
  // An empty optional from read_own_at, meaning nothing stands at the name, becomes an ENOENT file
  // error here; read_beside returns it as is.
  auto read = read_own_at(open_->fd.get(), shown, std::string(name), limit, true);
  if (!read) return err(read.error());
  if (!*read) return file_error(shown, ENOENT);
  return std::move(**read);
}

Result<std::optional<std::string>> RecordFolder::read_beside(std::string_view name, std::size_t limit) const {
  // Only one_component is checked here, so unlike read, a name starting with "." is allowed beside
  // the folder.
  const fs::path shown = open_->path.parent_path() / std::string(name);
  if (!one_component(name)) return err(shown.string() + ": not a file name");
  return read_own_at(open_->parent_fd.get(), shown, std::string(name), limit, true);
}

void RecordFolder::remove_beside(std::string_view name) {
  // Failures of unlinkat are ignored, so a missing file is no error.
  if (one_component(name)) ::unlinkat(open_->parent_fd.get(), std::string(name).c_str(), 0);
}

void RecordFolder::remove(std::string_view name) {
  // Names that usable_name rejects are skipped, so remove never reaches unfinished writes;
  // remove_unfinished handles those.
  if (usable_name(name)) ::unlinkat(open_->fd.get(), std::string(name).c_str(), 0);
}

void RecordFolder::remove_unfinished() {
  // Deletes every dot-named entry, including those names() hides; unlinkat with flags 0 cannot
  // remove a subfolder, so subfolders stay.
  for (const auto& n : entries(open_->fd.get()))
    if (n.front() == '.') ::unlinkat(open_->fd.get(), n.c_str(), 0);
}

const fs::path& RecordFolder::path() const { return open_->path; }

}  // namespace kivo::platform
