#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <random>
#include <string>

namespace kivo::platform {
namespace fs = std::filesystem;
namespace {

Error file_error(const fs::path& file, int e) { return err(file.string() + ": " + std::strerror(e)); }

// The file a chain of links ends at (the path itself when it is no link).
fs::path link_target(fs::path file) {
  for (int hops = 0; hops < 40; ++hops) {
    std::error_code ec;
    if (!fs::is_symlink(fs::symlink_status(file, ec)) || ec) return file;
    fs::path next = fs::read_symlink(file, ec);
    if (ec) return file;
    file = next.is_absolute() ? next : file.parent_path() / next;
  }
  return file;
}

std::string temp_name(const fs::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return "." + target.filename().string() + ".kivo-" + std::to_string(rng() % 1000000000000ULL);
}

bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

}  // namespace

Result<void> replace_file(const fs::path& file, std::string_view data, FileAccess access) {
  const fs::path target = link_target(file);
  const fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  struct stat old{};
  const bool existed = ::stat(target.c_str(), &old) == 0;
  const mode_t mode = access == FileAccess::Private ? 0600 : 0666;

  fs::path tmp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    tmp = dir / temp_name(target);
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0 && errno != EEXIST) return file_error(tmp, errno);
  }
  if (fd < 0) return file_error(tmp, EEXIST);

  int failure = 0;
  if (!write_all(fd, data)) failure = errno ? errno : EIO;
  if (!failure && access == FileAccess::Private && ::fchmod(fd, 0600) != 0) failure = errno;
  if (!failure && access == FileAccess::Keep && existed && ::fchmod(fd, old.st_mode & 07777) != 0) failure = errno;
  if (!failure && ::fsync(fd) != 0) failure = errno;
  if (::close(fd) != 0 && !failure) failure = errno ? errno : EIO;
  if (!failure && ::rename(tmp.c_str(), target.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlink(tmp.c_str());
    return file_error(target, failure);
  }
  // The rename itself reaches the disk with the folder.
  if (const int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); dfd >= 0) {
    (void)::fsync(dfd);
    ::close(dfd);
  }
  return ok();
}

Result<std::string> read_regular_file(const fs::path& file, std::size_t limit) {
  // Non-blocking, so that opening a FIFO does not wait for a writer.
  const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return file_error(file, errno);
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return err(file.string() + ": not a regular file");
  }
  if (static_cast<unsigned long long>(st.st_size) > limit) {
    ::close(fd);
    return err(file.string() + ": larger than " + std::to_string(limit) + " bytes");
  }
  std::string data;
  data.resize(static_cast<std::size_t>(st.st_size));
  std::size_t got = 0;
  char extra;
  for (;;) {
    // One byte past the size seen: a file that grows meanwhile is still bounded.
    char* at = got < data.size() ? data.data() + got : &extra;
    const std::size_t want = got < data.size() ? data.size() - got : 1;
    const ssize_t n = ::read(fd, at, want);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      const int e = errno;
      ::close(fd);
      return file_error(file, e);
    }
    if (n == 0) break;
    if (got >= data.size()) {
      ::close(fd);
      return err(file.string() + ": changed while it was read");
    }
    got += static_cast<std::size_t>(n);
  }
  ::close(fd);
  data.resize(got);
  return data;
}

}  // namespace kivo::platform
