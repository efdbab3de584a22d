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

#include "platform/common/random.h"
#include "platform/files.h"
#include "platform/posix/fd_linux.h"

namespace kivo::platform {
namespace fs = std::filesystem;

namespace {

bool usable_name(std::string_view name) {
  return !name.empty() && name.front() != '.' && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return 0;
}

// The folder, opened never through a link: the user's own, and no other account's to write.
Result<int> open_own_folder(int at, const fs::path& shown, const char* name) {
  Fd fd(::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd)
    return errno == ELOOP || errno == ENOTDIR ? err(shown.string() + ": not a folder of the user's own (a link?)")
                                              : file_error(shown, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return file_error(shown, errno);
  if (st.st_uid != ::geteuid()) return err(shown.string() + ": it belongs to another account");
  return fd.release();
}

}  // namespace

struct RecordFolder::Open {
  fs::path path;
  int fd = -1;
  int parent_fd = -1;
  Open() = default;
  Open(const Open&) = delete;
  Open& operator=(const Open&) = delete;
  ~Open() {
    if (fd >= 0) ::close(fd);
    if (parent_fd >= 0) ::close(parent_fd);
  }
};

RecordFolder::RecordFolder(std::unique_ptr<Open> open) : open_(std::move(open)) {}
RecordFolder::RecordFolder(RecordFolder&&) noexcept = default;
RecordFolder& RecordFolder::operator=(RecordFolder&&) noexcept = default;
RecordFolder::~RecordFolder() = default;

Result<RecordFolder> RecordFolder::open(const fs::path& parent, std::string_view name) {
  if (!usable_name(name)) return err(std::string(name) + ": not a folder name");
  // The parent, judged with every folder above it, made the user's alone, and kept open: what is made
  // and opened in it is named relative to this descriptor, never by its path again.
  auto top = open_private_dir(parent);
  if (!top) return err(top.error());
  Fd parent_fd(::fcntl(top->fd(), F_DUPFD_CLOEXEC, 0));
  if (!parent_fd) return file_error(parent, errno);
  struct stat st {};
  const fs::path path = parent / std::string(name);
  const std::string component(name);
  if (::mkdirat(parent_fd.get(), component.c_str(), 0700) != 0 && errno != EEXIST) return file_error(path, errno);
  const auto opened = open_own_folder(parent_fd.get(), path, component.c_str());
  if (!opened) return err(opened.error());
  auto open = std::make_unique<Open>();
  open->path = path;
  open->fd = *opened;
  open->parent_fd = parent_fd.release();
  if (::fstat(open->fd, &st) != 0) return file_error(path, errno);
  if ((st.st_mode & 077) != 0 && ::fchmod(open->fd, 0700) != 0) return file_error(path, errno);
  return RecordFolder(std::move(open));
}

Result<void> RecordFolder::write(std::string_view name, std::string_view bytes) {
  if (!usable_name(name)) return err(std::string(name) + ": not a record name");
  const std::string final_name(name);
  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    tmp = "." + final_name + "." + random_hex(6);
    fd.reset(::openat(open_->fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
    if (!fd && errno != EEXIST) return file_error(open_->path / tmp, errno);
  }
  if (!fd) return file_error(open_->path / tmp, EEXIST);
  int failure = write_all(fd.get(), bytes);
  if (!failure && ::fsync(fd.get()) != 0) failure = errno;
  if (fd.close() != 0 && !failure) failure = errno ? errno : EIO;
  if (!failure && ::renameat(open_->fd, tmp.c_str(), open_->fd, final_name.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlinkat(open_->fd, tmp.c_str(), 0);
    return file_error(open_->path / final_name, failure);
  }
  return ok();
}

Result<void> RecordFolder::sync() {
  if (::fsync(open_->fd) != 0) return file_error(open_->path, errno);
  return ok();
}

namespace {

// Every entry of the folder but "." and "..", read through a descriptor of its own.
std::vector<std::string> entries(int folder) {
  std::vector<std::string> found;
  const int fd = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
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
  auto found = entries(open_->fd);
  std::erase_if(found, [](const std::string& n) { return !usable_name(n); });
  std::sort(found.begin(), found.end());
  return found;
}

namespace {

// A file of the folder `at`: only a regular file of the user's own, with one link, that no other
// account may write; none when nothing stands there.
Result<std::optional<std::string>> read_own(int at, const fs::path& shown, const std::string& name, std::size_t limit) {
  Fd fd(::openat(at, name.c_str(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC));
  if (!fd && errno == ENOENT) return std::optional<std::string>();
  if (!fd) return errno == ELOOP ? err(shown.string() + ": a link") : file_error(shown, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return file_error(shown, errno);
  if (!S_ISREG(st.st_mode)) return err(shown.string() + ": not a regular file");
  if (st.st_uid != ::geteuid()) return err(shown.string() + ": it belongs to another account");
  if (st.st_mode & (S_IWGRP | S_IWOTH)) return err(shown.string() + ": other accounts can write to it");
  // Another name of a file elsewhere, which whoever made the link chose.
  if (st.st_nlink != 1) return err(shown.string() + ": it has other names (hard links)");
  if (static_cast<unsigned long long>(st.st_size) > limit)
    return err(shown.string() + ": larger than " + std::to_string(limit) + " bytes");
  std::string data(static_cast<std::size_t>(st.st_size), '\0');
  std::size_t got = 0;
  while (got < data.size()) {
    const ssize_t n = ::read(fd.get(), data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return file_error(shown, errno);
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  if (got != data.size()) return err(shown.string() + ": changed while it was read");
  return std::optional<std::string>(std::move(data));
}

bool usable_beside(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

Result<std::string> RecordFolder::read(std::string_view name, std::size_t limit) const {
  const fs::path shown = open_->path / std::string(name);
  if (!usable_name(name)) return err(shown.string() + ": not a record name");
  auto read = read_own(open_->fd, shown, std::string(name), limit);
  if (!read) return err(read.error());
  if (!*read) return file_error(shown, ENOENT);
  return std::move(**read);
}

Result<std::optional<std::string>> RecordFolder::read_beside(std::string_view name, std::size_t limit) const {
  const fs::path shown = open_->path.parent_path() / std::string(name);
  if (!usable_beside(name)) return err(shown.string() + ": not a file name");
  return read_own(open_->parent_fd, shown, std::string(name), limit);
}

void RecordFolder::remove_beside(std::string_view name) {
  if (usable_beside(name)) ::unlinkat(open_->parent_fd, std::string(name).c_str(), 0);
}

void RecordFolder::remove(std::string_view name) {
  if (usable_name(name)) ::unlinkat(open_->fd, std::string(name).c_str(), 0);
}

void RecordFolder::remove_unfinished() {
  for (const auto& n : entries(open_->fd))
    if (n.front() == '.') ::unlinkat(open_->fd, n.c_str(), 0);
}

const fs::path& RecordFolder::path() const { return open_->path; }

}  // namespace kivo::platform
