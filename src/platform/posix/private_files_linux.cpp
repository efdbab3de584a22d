/*
 * Writes a file readable only by its owner into a folder. The folder is created if needed, checked
 * to belong to the effective user and narrowed to mode 0700. The folder is opened once and the
 * file is created relative to that descriptor, so the name resolves inside the folder that passed
 * the checks. Fd closes both descriptors on every return path.
 */
#include "platform/private_files.h"

#include "platform/posix/paths_linux.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;

std::string sys_error(const std::string& what) { return what + ": " + std::strerror(errno); }

class Fd {
 public:
  explicit Fd(int fd) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int get() const { return fd_; }

 private:
  int fd_;
};

// The folder, opened without following a link, after its owner and mode are checked.
Result<int> open_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  // An existing folder is accepted here and is judged by the owner and mode checks below.
  if (mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return err(sys_error("cannot create " + dir.string()));
  // O_NOFOLLOW makes the open fail when the last path component is a symbolic link.
  const int fd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  if (fd < 0) return err(sys_error("cannot open " + dir.string()));
  struct stat st {};
  if (fstat(fd, &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) {
    close(fd);
    return err(dir.string() + " belongs to another user");
  }
  // Any group or other bit, as in mode 0755, is cleared to 0700 through the descriptor, so the
  // change applies to the very folder that was checked.
  if ((st.st_mode & 077) != 0 && fchmod(fd, 0700) != 0) {
    close(fd);
    return err(sys_error("cannot make " + dir.string() + " private"));
  }
  return fd;
}

bool single_component(std::string_view name) {
  // Rejects "", ".", ".." and any name containing '/' or a NUL, so the name can only denote an
  // entry directly inside the folder.
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

}  // namespace

Result<fs::path> write_private_file(const fs::path& dir, std::string_view name, std::string_view bytes) {
  if (!single_component(name)) return err("not a file name: " + std::string(name));
  auto opened = open_private_dir(dir);
  if (!opened) return err(opened.error());
  Fd dir_fd(*opened);
  const std::string file(name);
  // O_NONBLOCK: a planted FIFO must not hang the caller; it fails the regular-file check instead.
  Fd fd(openat(dir_fd.get(), file.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600));
  if (fd.get() < 0) return err(sys_error("cannot open " + (dir / file).string()));
  struct stat st {};
  if (fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return err((dir / file).string() + " is not a file");
  // Truncation comes only after the regular-file check; O_TRUNC at open would already have emptied
  // whatever was found there.
  if (ftruncate(fd.get(), 0) != 0) return err(sys_error("cannot truncate " + (dir / file).string()));
  std::size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return err(sys_error("cannot write " + (dir / file).string()));
    done += static_cast<std::size_t>(n);
  }
  return dir / file;
}

}  // namespace kivo::platform
