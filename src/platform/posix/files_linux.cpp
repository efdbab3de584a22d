#include "platform/files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <system_error>
#include <vector>

#include "platform/common/text.h"

namespace kivo::platform {
namespace fs = std::filesystem;
namespace {

class Fd {
 public:
  explicit Fd(int fd = -1) : fd_(fd) {}
  ~Fd() {
    if (fd_ >= 0) ::close(fd_);
  }
  Fd(const Fd&) = delete;
  Fd& operator=(const Fd&) = delete;
  int release() {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = fd;
  }
  int get() const { return fd_; }
  explicit operator bool() const { return fd_ >= 0; }
  // Closes now; the error of close() (a write the disk refused late) is the caller's.
  int close() {
    const int rc = ::close(fd_);
    fd_ = -1;
    return rc;
  }

 private:
  int fd_;
};

fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

std::string temp_name(const fs::path& target) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  return "." + target.filename().string() + ".kivo-" + std::to_string(rng() % 1000000000000ULL);
}

int write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return EIO;
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

// Opened without waiting on a FIFO and without a controlling terminal; -1 with errno set on failure.
int open_for_reading(const fs::path& file) { return ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY); }

Result<std::string> read_open_file(int fd, const fs::path& file, std::size_t limit) {
  struct stat st{};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return err(file.string() + ": not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > limit)
    return err(file.string() + ": larger than " + std::to_string(limit) + " bytes");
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
    if (n < 0) return file_error(file, errno);
    if (n == 0) break;
    if (got >= data.size()) return err(file.string() + ": changed while it was read");
    got += static_cast<std::size_t>(n);
  }
  data.resize(got);
  return data;
}

}  // namespace

Error file_error(const fs::path& file, int error_number) {
  return err(file.string() + ": " + std::strerror(error_number));
}

Result<void> replace_file(const fs::path& file, std::string_view data, FileAccess access) {
  const fs::path dir = folder_of(file);
  const std::string name = file.filename().string();
  if (name.empty() || name == "." || name == "..") return err(file.string() + ": not a file name");
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return file_error(dir, errno);
  // Only a regular file hands on its permissions; a link or anything else is simply replaced.
  struct stat old{};
  const bool keep_mode = access == FileAccess::Keep &&
                         ::fstatat(dir_fd.get(), name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  const mode_t mode = access == FileAccess::Private ? 0600 : 0666;

  std::string tmp;
  Fd fd;
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    tmp = temp_name(file);
    fd.reset(::openat(dir_fd.get(), tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd && errno != EEXIST) return file_error(dir / tmp, errno);
  }
  if (!fd) return file_error(dir / tmp, EEXIST);

  int failure = write_all(fd.get(), data);
  if (!failure && access == FileAccess::Private && ::fchmod(fd.get(), 0600) != 0) failure = errno;
  if (!failure && keep_mode && ::fchmod(fd.get(), old.st_mode & 0777) != 0) failure = errno;
  if (!failure && ::fsync(fd.get()) != 0) failure = errno;
  if (fd.close() != 0 && !failure) failure = errno ? errno : EIO;
  if (!failure && ::renameat(dir_fd.get(), tmp.c_str(), dir_fd.get(), name.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlinkat(dir_fd.get(), tmp.c_str(), 0);
    return file_error(file, failure);
  }
  // The rename itself reaches the disk with the folder.
  (void)::fsync(dir_fd.get());
  return ok();
}

Result<void> create_new_file(const fs::path& file, std::string_view data, int* error_number) {
  const auto failed = [&](int number) {
    if (error_number) *error_number = number;
    return file_error(file, number);
  };
  // O_NONBLOCK: nothing here may wait, whatever the system does with the flags.
  Fd fd(::open(file.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600));
  if (!fd) return failed(errno);
  int failure = write_all(fd.get(), data);
  if (fd.close() != 0 && !failure) failure = errno ? errno : EIO;
  if (failure) return failed(failure);
  return ok();
}

Result<std::FILE*> open_for_append(const fs::path& file, bool truncate) {
  const int flags = O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0);
  Fd fd(::open(file.c_str(), flags, 0600));
  if (!fd) return file_error(file, errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return err(file.string() + ": not a regular file");
  // Writes may block again, as on any file.
  (void)::fcntl(fd.get(), F_SETFL, O_WRONLY | O_APPEND);
  std::FILE* f = ::fdopen(fd.get(), "a");
  if (!f) return file_error(file, errno);
  fd.release();
  return f;
}

Result<fs::path> write_private_file(const fs::path& dir, std::string_view name, std::string_view bytes) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos)
    return err("not a file name: " + std::string(name));
  if (auto made = ensure_private_dir(dir); !made) return err(made.error());
  const fs::path file = dir / std::string(name);
  if (auto written = replace_file(file, bytes, FileAccess::Private); !written) return err(written.error());
  return file;
}

Result<std::string> read_regular_file(const fs::path& file, std::size_t limit) {
  Fd fd(open_for_reading(file));
  if (!fd) return file_error(file, errno);
  return read_open_file(fd.get(), file, limit);
}

bool regular_file_readable(const fs::path& file, std::size_t limit) {
  Fd fd(open_for_reading(file));
  struct stat st{};
  return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && static_cast<unsigned long long>(st.st_size) <= limit;
}

Result<std::optional<std::string>> read_file_if_present(const fs::path& file, std::size_t limit) {
  Fd fd(open_for_reading(file));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return file_error(file, errno);
  }
  auto data = read_open_file(fd.get(), file, limit);
  if (!data) return err(data.error());
  return std::optional<std::string>(std::move(*data));
}

Result<TextFile> read_text_file(const fs::path& file, std::size_t limit) {
  auto data = read_file_if_present(file, limit);
  if (!data) return err(data.error());
  if (!*data) return TextFile{};
  if (!is_valid_utf8(**data)) return err(file.string() + ": not valid UTF-8 text");
  return TextFile{true, std::move(**data)};
}

namespace {

// Runs `call(buffer, size, &found)` (a getXXX_r function) with a buffer that grows while it is too small.
template <typename Call>
bool with_buffer(Call call) {
  std::vector<char> buffer(4096);
  for (;;) {
    void* found = nullptr;
    const int rc = call(buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    return rc == 0 && found != nullptr;
  }
}

bool account_is(const char* name, uid_t user) {
  uid_t uid = 0;
  const bool found = with_buffer([&](char* buf, std::size_t size, void** out) {
    passwd pw{};
    passwd* result = nullptr;
    const int rc = ::getpwnam_r(name, &pw, buf, size, &result);
    if (result) uid = pw.pw_uid;
    *out = result;
    return rc;
  });
  return found && uid == user;
}

// Whether the group database puts no account but `user` in `gid`: its member list, and every account
// whose primary group it is (OpenSSH's rule for a user's private group). A group that cannot be
// looked up holds whoever it may.
bool group_of_user_alone(gid_t gid, uid_t user) {
  // getpwent walks one list for the whole process.
  static std::mutex walking;
  std::lock_guard lock(walking);
  bool members_ours = true;
  const bool found = with_buffer([&](char* buf, std::size_t size, void** out) {
    group gr{};
    group* result = nullptr;
    const int rc = ::getgrgid_r(gid, &gr, buf, size, &result);
    if (result) {
      for (char** m = gr.gr_mem; m && *m; ++m)
        if (!account_is(*m, user)) members_ours = false;
    }
    *out = result;
    return rc;
  });
  if (!found || !members_ours) return false;
  bool alone = true;
  ::setpwent();
  while (const passwd* pw = ::getpwent()) {
    if (pw->pw_gid == gid && pw->pw_uid != user) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

// The rule for a folder that stands there, itself (a link is looked at as a link).
FolderTrust trust_of(const struct stat& st) {
  if (S_ISLNK(st.st_mode)) return FolderTrust::Link;
  if (!S_ISDIR(st.st_mode)) return FolderTrust::NotAFolder;
  const uid_t user = ::geteuid();
  if (st.st_uid != user) return FolderTrust::OtherOwner;
  if (st.st_mode & S_IWOTH) return FolderTrust::WritableByAll;
  if ((st.st_mode & S_IWGRP) && !group_of_user_alone(st.st_gid, user)) return FolderTrust::WritableByGroup;
  return FolderTrust::Ours;
}

Error untrusted(const fs::path& dir, FolderTrust trust) {
  return err(dir.string() + ": " + std::string(folder_trust_reason(trust)));
}

}  // namespace

FolderTrust folder_trust(const fs::path& dir) {
  struct stat st{};
  // Nothing that can be looked at: whether it can be made is the write's to find out.
  if (::lstat(dir.c_str(), &st) != 0) return FolderTrust::Absent;
  return trust_of(st);
}

Result<void> ensure_private_dir(const fs::path& dir) {
  std::error_code ec;
  if (dir.has_parent_path()) fs::create_directories(dir.parent_path(), ec);
  if (::mkdir(dir.c_str(), 0700) != 0 && errno != EEXIST) return file_error(dir, errno);
  // Never through a link: one planted in a shared folder would lead the user's files elsewhere.
  struct stat link{};
  if (::lstat(dir.c_str(), &link) != 0) return file_error(dir, errno);
  if (S_ISLNK(link.st_mode)) return untrusted(dir, FolderTrust::Link);
  Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (!fd) return file_error(dir, errno);
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return file_error(dir, errno);
  if (const auto trust = trust_of(st); trust != FolderTrust::Ours) return untrusted(dir, trust);
  if ((st.st_mode & 077) != 0 && ::fchmod(fd.get(), st.st_mode & 07700) != 0) return file_error(dir, errno);
  return ok();
}

Result<std::optional<std::string>> read_own_file_if_present(const fs::path& file, std::size_t limit) {
  Fd fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return err(file.string() + ": a link");
    return file_error(file, errno);
  }
  struct stat st{};
  if (::fstat(fd.get(), &st) != 0) return file_error(file, errno);
  if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) return err(file.string() + ": it belongs to another account");
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)))
    return err(file.string() + ": other accounts can write to it");
  auto data = read_open_file(fd.get(), file, limit);
  if (!data) return err(data.error());
  return std::optional<std::string>(std::move(*data));
}

}  // namespace kivo::platform
