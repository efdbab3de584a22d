/*
 * POSIX file helpers: reads bounded by a byte limit, replacement through a temporary file renamed
 * over the target, exclusive creation and appending that refuse a final link. walk resolves a
 * folder from "/" one component at a time through descriptors, judging each folder's owner and
 * write permissions; it backs path_trust, folder_trust and TrustedFolder, whose descriptor the
 * *_in functions use so later work stays in the folder that was judged. read_own_at also refuses
 * regular files owned by another account or writable by others.
 */
#include "platform/files.h"

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "platform/common/random.h"
#include "platform/common/text.h"
#include "platform/posix/fd_linux.h"
#include "platform/posix/files_at_linux.h"

namespace kivo::platform {
namespace fs = std::filesystem;
namespace {

// A bare name lives in the current folder: "a.txt" gives ".", "/x/a.txt" gives "/x".
fs::path folder_of(const fs::path& file) { return file.has_parent_path() ? file.parent_path() : fs::path("."); }

// A hidden name beside the target with a random suffix; replace_file_at tries another on a clash.
std::string temp_name(const fs::path& target) { return "." + target.filename().string() + ".kivo-" + random_hex(6); }

// Opened without waiting on a FIFO and without a controlling terminal; -1 with errno set on failure.
int open_for_reading(const fs::path& file) {
  return ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
}

// Returns at most `limit` bytes, sized by fstat; a file that shrinks while read gives shorter
// data, one that grows is refused.
Result<std::string> read_open_file(int fd, const fs::path& file, std::size_t limit) {
  struct stat st {};
  // A FIFO, device or folder is refused before any read.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) return err(file.string() + ": not a regular file");
  if (static_cast<unsigned long long>(st.st_size) > limit)
    return err(file.string() + ": larger than " + std::to_string(limit) + " bytes");
  std::string data;
  // For a 10-byte file data holds 10 bytes; once got reaches 10 the next read asks 1 byte into
  // `extra`: 0 ends the loop, 1 means the file grew.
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
  // A file that shrank leaves got below the size, so the string is cut to what was read.
  data.resize(got);
  return data;
}

}  // namespace

// Rejects any name that would leave the folder: "", ".", "..", "a/b" all fail.
bool one_component(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

// Short writes continue where they stopped and EINTR is retried; a zero-byte write is reported as
// EIO so the loop cannot spin.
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

// Creates a temporary file in the same folder, writes it, sets its mode, fsyncs, closes and
// renames it over `name`; on any failure the temporary is removed and `name` is untouched, so
// readers see either the whole old or the whole new content.
Result<void> replace_file_at(int dir_fd, const fs::path& dir, const std::string& name, std::string_view data,
                             FileAccess access, bool sync_folder) {
  const fs::path file = dir / name;
  // Only a regular file hands on its permissions; a link or anything else is simply replaced.
  struct stat old {};
  // The old mode is taken only with Keep and only from a regular file looked at without following
  // a link.
  const bool keep_mode = access == FileAccess::Keep &&
                         ::fstatat(dir_fd, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(old.st_mode);
  // The umask may narrow this; Private is set to exactly 0600 by fchmod below.
  const mode_t mode = access == FileAccess::Private ? 0600 : 0666;

  std::string tmp;
  Fd fd;
  // Up to 16 names are tried; O_EXCL with O_NOFOLLOW makes each try create a fresh file and never
  // open a file or link already there, and only EEXIST leads to another name.
  for (int attempt = 0; attempt < 16 && !fd; ++attempt) {
    tmp = temp_name(file);
    fd.reset(::openat(dir_fd, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
    if (!fd && errno != EEXIST) return file_error(dir / tmp, errno);
  }
  // All 16 names were taken.
  if (!fd) return file_error(dir / tmp, EEXIST);

  int failure = write_all(fd.get(), data);
  if (!failure && access == FileAccess::Private && ::fchmod(fd.get(), 0600) != 0) failure = errno;
  // Only permission bits carry over: an old mode of 0100755 gives 0755, without setuid, setgid or
  // sticky bits.
  if (!failure && keep_mode && ::fchmod(fd.get(), old.st_mode & 0777) != 0) failure = errno;
  // The mode is set before fsync so it reaches the disk with the data; each step runs only if
  // every earlier one succeeded.
  if (!failure && ::fsync(fd.get()) != 0) failure = errno;
  // close can report a late write failure; errno 0 there is turned into EIO.
  if (fd.close() != 0 && !failure) failure = errno ? errno : EIO;
  // Renaming only after fsync leaves `name` holding either the old file or the full new one after
  // a crash.
  if (!failure && ::renameat(dir_fd, tmp.c_str(), dir_fd, name.c_str()) != 0) failure = errno;
  if (failure) {
    ::unlinkat(dir_fd, tmp.c_str(), 0);
    return file_error(file, failure);
  }
  // The rename itself reaches the disk with the folder.
  if (sync_folder) (void)::fsync(dir_fd);
  return ok();
}

// O_NOFOLLOW makes a link at `name` fail with ELOOP, reported as a link rather than followed.
Result<std::optional<std::string>> read_own_at(int dir_fd, const fs::path& file, const std::string& name,
                                               std::size_t limit, bool sole) {
  Fd fd(::openat(dir_fd, name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | O_NOFOLLOW));
  if (!fd) {
    // Nothing at the name is not an error: the result is an empty optional.
    if (errno == ENOENT) return std::optional<std::string>();
    if (errno == ELOOP) return err(file.string() + ": a link");
    return file_error(file, errno);
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return file_error(file, errno);
  // Owner and write checks apply to regular files only; anything else is still refused by
  // read_open_file, and by the check below when `sole` is set.
  if (S_ISREG(st.st_mode) && st.st_uid != ::geteuid()) return err(file.string() + ": it belongs to another account");
  if (S_ISREG(st.st_mode) && (st.st_mode & (S_IWGRP | S_IWOTH)))
    return err(file.string() + ": other accounts can write to it");
  if (sole && !S_ISREG(st.st_mode)) return err(file.string() + ": not a regular file");
  // Another name of a file elsewhere, which whoever made the link chose.
  if (sole && st.st_nlink != 1) return err(file.string() + ": it has other names (hard links)");
  auto data = read_open_file(fd.get(), file, limit);
  if (!data) return err(data.error());
  return std::optional<std::string>(std::move(*data));
}

// The path prefixes the system's text, for example "/x/a: No such file or directory".
Error file_error(const fs::path& file, int error_number) {
  return err(file.string() + ": " + std::strerror(error_number));
}

namespace {

// Opens `name` for appending, created 0600 when absent; O_NOFOLLOW refuses a link, O_NONBLOCK
// keeps the open from waiting on a FIFO, and fstat refuses anything not regular.
Result<std::FILE*> append_at(int dir_fd, const fs::path& file, const std::string& name, bool truncate) {
  const int flags =
      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (truncate ? O_TRUNC : 0);
  Fd fd(::openat(dir_fd, name.c_str(), flags, 0600));
  if (!fd) return file_error(file, errno);
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return err(file.string() + ": not a regular file");
  // Writes may block again, as on any file.
  (void)::fcntl(fd.get(), F_SETFL, O_WRONLY | O_APPEND);
  // The descriptor is released only after fdopen succeeds, so on failure Fd still closes it.
  std::FILE* f = ::fdopen(fd.get(), "a");
  if (!f) return file_error(file, errno);
  fd.release();
  return f;
}

}  // namespace

// The folder is opened by path with no trust check, unlike replace_file_in.
Result<void> replace_file(const fs::path& file, std::string_view data, FileAccess access) {
  const fs::path dir = folder_of(file);
  const std::string name = file.filename().string();
  // A path ending in "/" has an empty file name and is refused here, as are "." and "..".
  if (name.empty() || name == "." || name == "..") return err(file.string() + ": not a file name");
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return file_error(dir, errno);
  return replace_file_at(dir_fd.get(), dir, name, data, access);
}

// O_EXCL makes the open fail with EEXIST when anything stands at the path, a link included;
// `error_number`, when not null, receives the errno so callers can tell that case apart.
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

// The folder is opened by path with no trust check, unlike open_for_append_in.
Result<std::FILE*> open_for_append(const fs::path& file, bool truncate) {
  const fs::path dir = folder_of(file);
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) return file_error(dir, errno);
  return append_at(dir_fd.get(), file, file.filename().string(), truncate);
}

// The folder is made or opened by open_private_dir, which strips its group and other bits, and the
// file is written 0600; the full path is returned.
Result<fs::path> write_private_file(const fs::path& dir, std::string_view name, std::string_view bytes) {
  if (!one_component(name)) return err("not a file name: " + std::string(name));
  auto folder = open_private_dir(dir);
  if (!folder) return err(folder.error());
  if (auto written = replace_file_in(*folder, name, bytes, FileAccess::Private); !written) return err(written.error());
  return dir / std::string(name);
}

// Follows a link at the path, unlike read_own_at; the size limit still holds.
Result<std::string> read_regular_file(const fs::path& file, std::size_t limit) {
  Fd fd(open_for_reading(file));
  if (!fd) return file_error(file, errno);
  return read_open_file(fd.get(), file, limit);
}

// True when the path opens as a regular file no larger than `limit`; a later read can still fail.
bool regular_file_readable(const fs::path& file, std::size_t limit) {
  Fd fd(open_for_reading(file));
  struct stat st {};
  return fd && ::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) &&
         static_cast<unsigned long long>(st.st_size) <= limit;
}

// Only ENOENT counts as absent; any other open error is returned as an error.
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
  // A missing file gives a default TextFile; a present one must be valid UTF-8.
  if (!*data) return TextFile{};
  if (!is_valid_utf8(**data)) return err(file.string() + ": not valid UTF-8 text");
  return TextFile{true, std::move(**data)};
}

namespace {

// Runs `call(buffer, size, &found)` (a getXXX_r function) with a buffer that grows while it is too small.
template <typename Call>
bool with_buffer(Call call) {
  // Starts at 4096 bytes and doubles on ERANGE: 4096, 8192 and so on up to 16 MiB (1 << 24), after
  // which ERANGE returns false.
  std::vector<char> buffer(4096);
  for (;;) {
    void* found = nullptr;
    const int rc = call(buffer.data(), buffer.size(), &found);
    if (rc == ERANGE && buffer.size() < (1u << 24)) {
      buffer.resize(buffer.size() * 2);
      continue;
    }
    // An error and a lookup that found nothing both give false.
    return rc == 0 && found != nullptr;
  }
}

// The primary group of `user` in the account database, when it has one.
std::optional<gid_t> primary_group(uid_t user) {
  // Empty when the uid has no entry in the account database.
  std::optional<gid_t> gid;
  with_buffer([&](char* buf, std::size_t size, void** out) {
    passwd pw{};
    passwd* result = nullptr;
    const int rc = ::getpwuid_r(user, &pw, buf, size, &result);
    // The entry's fields point into `buf`, so the gid is copied before the lambda returns.
    if (result) gid = pw.pw_gid;
    *out = result;
    return rc;
  });
  return gid;
}

// Unknown names give false.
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

// Whether `user` is in `gid` (its primary group, or a listed member) and no other account is (the
// member list, and every account whose primary group it is: OpenSSH's rule for a private group). A
// group that cannot be looked up, an empty one and one without the user hold whoever runs with it.
bool group_of_user_alone(gid_t gid, uid_t user) {
  // getpwent walks one list for the whole process.
  static std::mutex walking;
  // Serialises the setpwent/getpwent walk below among callers of this function.
  std::lock_guard lock(walking);
  // members_ours stays true only while every listed member resolves to `user`; listed records that
  // the user appears.
  bool members_ours = true;
  bool listed = false;
  const bool found = with_buffer([&](char* buf, std::size_t size, void** out) {
    group gr{};
    group* result = nullptr;
    const int rc = ::getgrgid_r(gid, &gr, buf, size, &result);
    if (result) {
      // gr_mem is a null-terminated array; a group with members alice (the user) and bob clears
      // members_ours.
      for (char** m = gr.gr_mem; m && *m; ++m) {
        if (account_is(*m, user)) listed = true;
        else members_ours = false;
      }
    }
    *out = result;
    return rc;
  });
  // A group that cannot be looked up, or that lists another account, is not the user's alone.
  if (!found || !members_ours) return false;
  // The user must belong to the group, as a listed member or through its primary group.
  if (!listed && primary_group(user) != gid) return false;
  bool alone = true;
  ::setpwent();
  // Any other account whose primary group is `gid` makes the group shared.
  while (const passwd* pw = ::getpwent()) {
    if (pw->pw_gid == gid && pw->pw_uid != user) {
      alone = false;
      break;
    }
  }
  ::endpwent();
  return alone;
}

// Who may write in a folder besides its owner.
FolderTrust writers(const struct stat& st, uid_t user) {
  // World-writable is never trusted; group-writable is trusted only when the group is the user's
  // alone, so 0775 with such a group gives Ours.
  if (st.st_mode & S_IWOTH) return FolderTrust::WritableByAll;
  if ((st.st_mode & S_IWGRP) && !group_of_user_alone(st.st_gid, user)) return FolderTrust::WritableByGroup;
  return FolderTrust::Ours;
}

// The rule for the folder asked for, itself (a link is looked at as a link).
FolderTrust trust_of(const struct stat& st) {
  // The rule for the folder asked for: not a link, a folder, owned by the effective user.
  if (S_ISLNK(st.st_mode)) return FolderTrust::Link;
  if (!S_ISDIR(st.st_mode)) return FolderTrust::NotAFolder;
  const uid_t user = ::geteuid();
  if (st.st_uid != user) return FolderTrust::OtherOwner;
  return writers(st, user);
}

// The rule for a folder above it: root's will do, and in a sticky one no one renames what is not theirs.
FolderTrust trust_above(const struct stat& st) {
  if (!S_ISDIR(st.st_mode)) return FolderTrust::NotAFolder;
  const uid_t user = ::geteuid();
  if (st.st_uid != user && st.st_uid != 0) return FolderTrust::OtherOwner;
  if (st.st_mode & S_ISVTX) return FolderTrust::Ours;
  return writers(st, user);
}

// The most links followed in one walk, so a loop ends as Link instead of running on.
constexpr int MAX_LINKS = 40;

// What walk found: the verdict and the folder it names, plus the open folder on success.
struct Walked {
  PathTrust trust;
  Fd fd;          // the folder, when trust is Ours
  int error = 0;  // a system error met on the way (a folder that could not be made or opened)
};

// Walks `dir` from the root through descriptors, judging each folder as it is opened.
Walked walk(const fs::path& dir, bool create) {
  Walked out;
  std::error_code ec;
  // A relative `dir` is resolved against the current folder; failing that, the walk reports Absent
  // with its error.
  const fs::path absolute = dir.is_absolute() ? dir : fs::current_path(ec) / dir;
  if (ec) {
    out.trust = {FolderTrust::Absent, dir};
    out.error = ec.value();
    return out;
  }
  std::vector<std::string> pending;  // what is left, last component first
  // "/home/u/./app" gives home, u, app, dropping "."; after the reverse pending.back() yields
  // "home" first.
  for (const auto& part : absolute.relative_path()) {
    const std::string name = part.string();
    if (!name.empty() && name != ".") pending.push_back(name);
  }
  std::reverse(pending.begin(), pending.end());
  fs::path at = "/";
  Fd cur(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
  // A verdict on the last component is one on the folder asked for, named as it was asked.
  const auto fail = [&](FolderTrust trust, const fs::path& folder, int error = 0) {
    // A failure on the last component names `dir` as asked; an earlier one names the folder where
    // the walk stopped.
    out.trust = {trust, pending.empty() ? dir : folder};
    out.error = error;
    out.fd.reset(-1);
    return std::move(out);
  };
  if (!cur) return fail(FolderTrust::Absent, at, errno);
  struct stat st {};
  if (::fstat(cur.get(), &st) != 0) return fail(FolderTrust::Absent, at, errno);
  // The root is judged as the folder asked for when `dir` is "/" itself, else as a folder above.
  if (const auto t = pending.empty() ? trust_of(st) : trust_above(st); t != FolderTrust::Ours) return fail(t, at);
  int links = 0;
  while (!pending.empty()) {
    const std::string name = std::move(pending.back());
    pending.pop_back();
    const bool last = pending.empty();
    if (name == "..") {
      // Back up to a folder already judged as one above.
      Fd up(::openat(cur.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (!up) return fail(FolderTrust::Absent, at, errno);
      at = at.parent_path();
      // A final ".." is judged again by the stricter rule for the folder asked for.
      if (last) {
        if (::fstat(up.get(), &st) != 0) return fail(FolderTrust::Absent, at, errno);
        if (const auto t = trust_of(st); t != FolderTrust::Ours) return fail(t, at);
      }
      cur.reset(up.release());
      continue;
    }
    const fs::path here = at / name;
    // The component is looked at without following it, so a link is seen as a link.
    if (::fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      // Without `create`, a missing folder is Absent with error 0; other errors carry their errno.
      if (error != ENOENT || !create) return fail(FolderTrust::Absent, here, error == ENOENT ? 0 : error);
      // Made 0700; EEXIST means it appeared meanwhile, and it is then looked at like any other.
      if (::mkdirat(cur.get(), name.c_str(), 0700) != 0 && errno != EEXIST)
        return fail(FolderTrust::Absent, here, errno);
      if (::fstatat(cur.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0)
        return fail(FolderTrust::Absent, here, errno);
    }
    if (S_ISLNK(st.st_mode)) {
      // The folder asked for is never a link; one above is followed, when no other account can change it.
      const uid_t user = ::geteuid();
      // Refused: a link as the last component, one owned by an account other than the user or
      // root, and the 41st link in one walk.
      if (last || (st.st_uid != user && st.st_uid != 0) || ++links > MAX_LINKS) return fail(FolderTrust::Link, here);
      // Sized from the link's reported length, or 255 when that is 0, plus one byte so a cut-off
      // read shows as n equal to the size.
      std::string target(static_cast<std::size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
      const ssize_t n = ::readlinkat(cur.get(), name.c_str(), target.data(), target.size());
      // An empty target, or one that may have been cut off, is refused.
      if (n <= 0 || static_cast<std::size_t>(n) >= target.size()) return fail(FolderTrust::Link, here);
      target.resize(static_cast<std::size_t>(n));
      const fs::path to(target);
      // An absolute target restarts from "/"; a relative one continues from the link's own folder.
      if (to.is_absolute()) {
        cur.reset(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!cur) return fail(FolderTrust::Absent, here, errno);
        at = "/";
      }
      std::vector<std::string> parts;
      for (const auto& part : to.relative_path()) {
        const std::string p = part.string();
        if (!p.empty() && p != ".") parts.push_back(p);
      }
      // Pushed in reverse so the target's first component comes next: with pending [x], a link to
      // "b/c" makes it [x, c, b].
      for (auto it = parts.rbegin(); it != parts.rend(); ++it) pending.push_back(*it);
      continue;
    }
    // A file above: the folder cannot be there, nor be made.
    if (!S_ISDIR(st.st_mode))
      return fail(last ? FolderTrust::NotAFolder : FolderTrust::Absent, here, last ? 0 : ENOTDIR);
    // What is judged is what was opened.
    Fd next(::openat(cur.get(), name.c_str(), (last ? O_RDONLY : O_PATH) | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // When reading is denied, the last folder is opened with O_PATH only, so it can still be
    // judged.
    if (!next && last && errno == EACCES)
      next.reset(::openat(cur.get(), name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    // ELOOP or ENOTDIR here means the entry became a link or a non-folder since it was looked at.
    if (!next) return fail(errno == ELOOP || errno == ENOTDIR ? FolderTrust::Link : FolderTrust::Absent, here, errno);
    if (::fstat(next.get(), &st) != 0) return fail(FolderTrust::Absent, here, errno);
    // The verdict comes from fstat on the opened descriptor, not from the earlier lookup by name.
    if (const auto t = last ? trust_of(st) : trust_above(st); t != FolderTrust::Ours) return fail(t, here);
    cur.reset(next.release());
    at = here;
  }
  // The folder reached, after any links, is named here; path_trust reports `dir` instead.
  out.trust = {FolderTrust::Ours, at};
  out.fd.reset(cur.release());
  return out;
}

Error untrusted(const fs::path& dir, const PathTrust& trust) { return err(path_trust_error(dir, trust)); }

}  // namespace

TrustedFolder::~TrustedFolder() {
  if (fd_ >= 0) ::close(fd_);
}

// The source's descriptor becomes -1 so only one object closes it.
TrustedFolder::TrustedFolder(TrustedFolder&& other) noexcept : fd_(other.fd_), path_(std::move(other.path_)) {
  other.fd_ = -1;
}

// A self-move is ignored; otherwise the current descriptor is closed before the other's is taken.
TrustedFolder& TrustedFolder::operator=(TrustedFolder&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.fd_;
    path_ = std::move(other.path_);
    other.fd_ = -1;
  }
  return *this;
}

// Never creates; Absent and Ours name `dir` as asked, other verdicts name where the walk stopped.
PathTrust path_trust(const fs::path& dir) {
  PathTrust trust = walk(dir, false).trust;
  // Nothing that can be looked at: whether it can be made is the write's to find out.
  if (trust.trust == FolderTrust::Absent) trust.folder = dir;
  else if (trust.trust == FolderTrust::Ours) trust.folder = dir;
  return trust;
}

FolderTrust folder_trust(const fs::path& dir) { return path_trust(dir).trust; }

// Absent becomes a file error with the walk's errno, or ENOENT when there was none; other verdicts
// become trust errors; Ours hands the descriptor to the TrustedFolder.
Result<TrustedFolder> open_trusted_folder(const fs::path& dir, bool create) {
  Walked w = walk(dir, create);
  if (w.trust.trust == FolderTrust::Absent) return file_error(w.trust.folder, w.error ? w.error : ENOENT);
  if (w.trust.trust != FolderTrust::Ours) return untrusted(dir, w.trust);
  return TrustedFolder(w.fd.release(), dir);
}

Result<TrustedFolder> open_private_dir(const fs::path& dir) {
  auto folder = open_trusted_folder(dir, true);
  if (!folder) return folder;
  struct stat st {};
  if (::fstat(folder->fd(), &st) != 0) return file_error(dir, errno);
  // Masking with 07700 keeps the owner's bits and the setuid, setgid and sticky bits: 0755 gives
  // 0700, 02775 gives 02700.
  if ((st.st_mode & 077) != 0 && ::fchmod(folder->fd(), st.st_mode & 07700) != 0) return file_error(dir, errno);
  return folder;
}

Result<void> ensure_private_dir(const fs::path& dir) {
  auto folder = open_private_dir(dir);
  if (!folder) return err(folder.error());
  return ok();
}

// The name must be one component; the work runs relative to the folder's descriptor.
Result<void> replace_file_in(const TrustedFolder& dir, std::string_view name, std::string_view data,
                             FileAccess access) {
  if (!one_component(name)) return err("not a file name: " + std::string(name));
  return replace_file_at(dir.fd(), dir.path(), std::string(name), data, access);
}

Result<std::FILE*> open_for_append_in(const TrustedFolder& dir, std::string_view name, bool truncate) {
  if (!one_component(name)) return err("not a file name: " + std::string(name));
  return append_at(dir.fd(), dir.path() / std::string(name), std::string(name), truncate);
}

Result<std::optional<std::string>> read_own_file_in(const TrustedFolder& dir, std::string_view name,
                                                    std::size_t limit) {
  if (!one_component(name)) return err("not a file name: " + std::string(name));
  return read_own_at(dir.fd(), dir.path() / std::string(name), std::string(name), limit);
}

// Unlike read_own_file_in, this follows a link at `name` and does not check the file's owner.
Result<std::optional<std::string>> read_file_in(const TrustedFolder& dir, std::string_view name, std::size_t limit) {
  if (!one_component(name)) return err("not a file name: " + std::string(name));
  const fs::path file = dir.path() / std::string(name);
  Fd fd(::openat(dir.fd(), std::string(name).c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return file_error(file, errno);
  }
  auto data = read_open_file(fd.get(), file, limit);
  if (!data) return err(data.error());
  return std::optional<std::string>(std::move(*data));
}

// fstatat with flags 0 follows a link, so a link to a regular file counts.
bool regular_file_in(const TrustedFolder& dir, std::string_view name) {
  struct stat st {};
  return one_component(name) && ::fstatat(dir.fd(), std::string(name).c_str(), &st, 0) == 0 && S_ISREG(st.st_mode);
}

// Both names stay within the one folder; a failure is reported under `from`.
Result<void> rename_in(const TrustedFolder& dir, std::string_view from, std::string_view to) {
  if (!one_component(from) || !one_component(to))
    return err("not a file name: " + std::string(from) + ", " + std::string(to));
  if (::renameat(dir.fd(), std::string(from).c_str(), dir.fd(), std::string(to).c_str()) != 0)
    return file_error(dir.path() / std::string(from), errno);
  return ok();
}

// A missing folder is treated like a missing file; the folder is opened by path without a trust
// check.
Result<std::optional<std::string>> read_own_file_if_present(const fs::path& file, std::size_t limit) {
  const fs::path dir = folder_of(file);
  Fd dir_fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir_fd) {
    if (errno == ENOENT) return std::optional<std::string>();
    return file_error(dir, errno);
  }
  return read_own_at(dir_fd.get(), file, file.filename().string(), limit);
}

}  // namespace kivo::platform
