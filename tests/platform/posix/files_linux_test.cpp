#include "platform/files.h"

#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
#include <set>
#include <vector>

#include "support/test_env.h"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Another account's uid and gid; chown to it needs root, which these tests run as.
constexpr uid_t OTHER = 65534;

mode_t mode_of(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class Files : public ::testing::Test {
 protected:
  test::TempDir tmp;
  fs::path victim() {
    const fs::path v = tmp / "victim.txt";
    if (!fs::exists(v)) write_text(v, "the user's own file");
    return v;
  }
  // What another account might leave at `at`: a link to the user's file, a dangling link, a FIFO.
  void plant(const std::string& kind, const fs::path& at) {
    if (kind == "link") fs::create_symlink(victim(), at);
    if (kind == "dangling link") fs::create_symlink(tmp / "nowhere" / "x", at);
    if (kind == "fifo") ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
  }
};

TEST_F(Files, ReplaceTakesThePlaceOfWhatStandsThereWithoutWritingThroughIt) {
  for (const std::string kind : {"link", "dangling link", "fifo"}) {
    const fs::path file = tmp / ("settings-" + kind);
    plant(kind, file);
    ASSERT_TRUE(replace_file(file, "new", FileAccess::Private).ok()) << kind;
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular) << kind;
    EXPECT_EQ(read_text(file), "new") << kind;
    EXPECT_EQ(mode_of(file), 0600u) << kind;
  }
  EXPECT_EQ(read_text(victim()), "the user's own file");
  EXPECT_FALSE(fs::exists(tmp / "nowhere"));
}

TEST_F(Files, ReplaceKeepsARegularFilesModeAndLeavesNoTemporaryFile) {
  const fs::path file = tmp / "d" / "kivo.json";
  write_text(file, "old");
  fs::permissions(file, fs::perms(0640), fs::perm_options::replace);
  ASSERT_TRUE(replace_file(file, "new").ok());
  EXPECT_EQ(read_text(file), "new");
  EXPECT_EQ(mode_of(file), 0640u);
  EXPECT_EQ(entries(file.parent_path()), 1u);

  // A disk that fills up keeps the old file whole.
  const std::string big(8192, 'x');
  test::with_file_size_limit(1024, [&] { (void)replace_file(file, big); });
  EXPECT_EQ(read_text(file), "new");
  EXPECT_EQ(entries(file.parent_path()), 1u);
}

TEST_F(Files, CreateNewFileRefusesAnythingThatStandsThere) {
  for (const std::string kind : {"link", "dangling link", "fifo"}) {
    const fs::path file = tmp / ("probe-" + kind);
    plant(kind, file);
    EXPECT_FALSE(create_new_file(file, "1").ok()) << kind;
  }
  write_text(tmp / "probe-file", "leftover");
  EXPECT_FALSE(create_new_file(tmp / "probe-file", "1").ok());
  EXPECT_EQ(read_text(tmp / "probe-file"), "leftover");
  EXPECT_EQ(read_text(victim()), "the user's own file");
  EXPECT_FALSE(fs::exists(tmp / "nowhere"));

  ASSERT_TRUE(create_new_file(tmp / "fresh", "1").ok());
  EXPECT_EQ(read_text(tmp / "fresh"), "1");
  EXPECT_EQ(mode_of(tmp / "fresh"), 0600u);
}

TEST_F(Files, ReadsStopAtWhatIsNoRegularFileOrTooLarge) {
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  write_text(tmp / "big", std::string(101, 'x'));
  write_text(tmp / "small", "{}");
  fs::create_symlink(tmp / "small", tmp / "link");
  // None of these waits for a writer.
  EXPECT_FALSE(read_file_if_present(tmp / "fifo", 100).ok());
  EXPECT_FALSE(read_file_if_present(tmp / "big", 100).ok());
  EXPECT_FALSE(read_file_if_present(tmp.path(), 100).ok());
  EXPECT_EQ(read_file_if_present(tmp / "absent", 100).value(), std::nullopt);
  EXPECT_EQ(read_file_if_present(tmp / "link", 100).value(), "{}");

  write_text(tmp / "latin1", "M\xFCller");
  EXPECT_FALSE(read_text_file(tmp / "latin1").ok());
  EXPECT_FALSE(read_text_file(tmp / "absent").value().exists);
}

// The user's own folder, no link, that no other account can write: every account (o+w) counts, and so
// does a group (g+w) unless the group database puts no one but the user in it.
// A file another account could have left or changed is read as an error, never followed or waited on.
TEST_F(Files, AnOwnFileIsReadOnlyWhenNoOtherAccountCanWriteIt) {
  const struct {
    const char* name;
    mode_t mode;
    bool other_owner;
    bool read;
  } cases[] = {
      {"ours, closed", 0600, false, true},
      {"ours, readable by all", 0644, false, true},
      {"ours, a group may write", 0660, false, false},
      {"ours, every account may write", 0606, false, false},
      {"another account's", 0600, true, false},
  };
  for (const auto& c : cases) {
    const fs::path file = tmp / c.name;
    write_text(file, "[]");
    ASSERT_EQ(::chmod(file.c_str(), c.mode), 0);
    if (c.other_owner) {
      if (::geteuid() != 0) continue;
      ASSERT_EQ(::chown(file.c_str(), OTHER, OTHER), 0);
    }
    const auto got = read_own_file_if_present(file, 100);
    EXPECT_EQ(got.ok(), c.read) << c.name;
    if (c.read) EXPECT_EQ(got.value(), "[]") << c.name;
  }
  fs::create_symlink(tmp / "ours, closed", tmp / "link");
  EXPECT_EQ(read_own_file_if_present(tmp / "link", 100).error(), (tmp / "link").string() + ": a link");
  ASSERT_EQ(::mkfifo((tmp / "fifo").c_str(), 0600), 0);
  EXPECT_FALSE(read_own_file_if_present(tmp / "fifo", 100).ok());
  EXPECT_FALSE(read_own_file_if_present(tmp / "ours, closed", 1).ok());
  EXPECT_EQ(read_own_file_if_present(tmp / "absent", 100).value(), std::nullopt);
}

TEST_F(Files, AFolderIsTrustedOnlyWhenOursNoLinkAndWritableByNoOtherAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
  // Root's group lists no member and is no other account's primary group; nobody's group is nobody's.
  constexpr gid_t OURS_ALONE = 0;
  constexpr gid_t NO_SUCH_GROUP = 4242424;
  const struct {
    const char* name;
    mode_t mode;
    uid_t owner;
    gid_t group;
    FolderTrust trust;
  } cases[] = {
      {"ours", 0755, ::geteuid(), OURS_ALONE, FolderTrust::Ours},
      {"ours, a group of the user alone may write", 0770, ::geteuid(), OURS_ALONE, FolderTrust::Ours},
      {"ours, another account's group may read", 0750, ::geteuid(), OTHER, FolderTrust::Ours},
      {"ours, another account's group may write", 0770, ::geteuid(), OTHER, FolderTrust::WritableByGroup},
      {"ours, a group nobody knows may write", 0775, ::geteuid(), NO_SUCH_GROUP, FolderTrust::WritableByGroup},
      {"ours, every account may write", 0777, ::geteuid(), OURS_ALONE, FolderTrust::WritableByAll},
      {"ours, shared like the temporary folder", 01777, ::geteuid(), OURS_ALONE, FolderTrust::WritableByAll},
      {"another account's", 0700, OTHER, OTHER, FolderTrust::OtherOwner},
  };
  for (const auto& c : cases) {
    const fs::path dir = tmp / c.name;
    fs::create_directory(dir);
    ASSERT_EQ(::chown(dir.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    EXPECT_EQ(folder_trust(dir), c.trust) << c.name;
    // The same rule when the folder is taken for Kivo's own files.
    EXPECT_EQ(ensure_private_dir(dir).ok(), c.trust == FolderTrust::Ours) << c.name;
  }
  EXPECT_EQ(folder_trust(tmp / "absent"), FolderTrust::Absent);
  write_text(tmp / "file", "x");
  EXPECT_EQ(folder_trust(tmp / "file"), FolderTrust::NotAFolder);
  // A link is never the folder it leads to, the user's own to the user's own folder neither.
  fs::create_directory_symlink(tmp / "ours", tmp / "link");
  EXPECT_EQ(folder_trust(tmp / "link"), FolderTrust::Link);
  fs::create_directory_symlink(tmp / "absent", tmp / "dangling");
  EXPECT_EQ(folder_trust(tmp / "dangling"), FolderTrust::Link);
  EXPECT_EQ(folder_trust_reason(FolderTrust::WritableByAll), "every account can write to it");
  EXPECT_EQ(folder_trust_reason(FolderTrust::WritableByGroup), "other accounts of its group can write to it");
}

// The trust of each folder as seen by the account `uid`:`gid` (a child process with those ids alone).
std::vector<FolderTrust> trust_as(uid_t uid, gid_t gid, const std::vector<fs::path>& dirs) {
  int pipe_fds[2];
  if (::pipe(pipe_fds) != 0) return {};
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::close(pipe_fds[0]);
    if (::setgroups(0, nullptr) != 0 || ::setgid(gid) != 0 || ::setuid(uid) != 0) ::_exit(1);
    for (const auto& d : dirs) {
      const char c = static_cast<char>(folder_trust(d));
      if (::write(pipe_fds[1], &c, 1) != 1) ::_exit(1);
    }
    ::_exit(0);
  }
  ::close(pipe_fds[1]);
  std::vector<FolderTrust> got;
  char c;
  while (::read(pipe_fds[0], &c, 1) == 1) got.push_back(static_cast<FolderTrust>(c));
  ::close(pipe_fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return got;
}

// A group that lists no member and is no account's primary group.
std::optional<gid_t> empty_group() {
  std::set<gid_t> primary;
  ::setpwent();
  while (const passwd* pw = ::getpwent()) primary.insert(pw->pw_gid);
  ::endpwent();
  std::optional<gid_t> found;
  ::setgrent();
  while (const group* gr = ::getgrent()) {
    if ((gr->gr_mem == nullptr || *gr->gr_mem == nullptr) && !primary.count(gr->gr_gid)) {
      found = gr->gr_gid;
      break;
    }
  }
  ::endgrent();
  return found;
}

TEST_F(Files, AFolderIsTrustedOnlyWithEveryFolderAboveIt) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give folders to other accounts and groups";
  const auto empty = empty_group();
  ASSERT_TRUE(empty) << "no empty group in the account database";
  // Each case: the folder above "data" (and "data" itself, the user's own, 0700), then what is found.
  enum Above { Parent, Grandparent };
  const struct {
    const char* name;
    Above where;
    mode_t mode;
    uid_t owner;
    gid_t group;
    FolderTrust trust;
  } cases[] = {
      {"the user's", Parent, 0755, ::geteuid(), 0, FolderTrust::Ours},
      {"a group of the user alone may write (its private group)", Parent, 0775, ::geteuid(), 0, FolderTrust::Ours},
      {"sticky and open to all, as the temporary folder", Parent, 01777, ::geteuid(), 0, FolderTrust::Ours},
      {"every account may write", Parent, 0777, ::geteuid(), 0, FolderTrust::WritableByAll},
      {"every account may write, two folders up", Grandparent, 0777, ::geteuid(), 0, FolderTrust::WritableByAll},
      {"another account's", Parent, 0755, OTHER, OTHER, FolderTrust::OtherOwner},
      {"a group with another account may write", Parent, 02775, 0, OTHER, FolderTrust::WritableByGroup},
      {"an empty group the user is not in may write", Parent, 0775, ::geteuid(), *empty, FolderTrust::WritableByGroup},
  };
  for (const auto& c : cases) {
    const fs::path top = tmp / c.name;
    const fs::path above = c.where == Parent ? top / "p" : top;
    const fs::path data = top / "p" / "data";
    fs::create_directories(data);
    ASSERT_EQ(::chown(above.c_str(), c.owner, c.group), 0);
    ASSERT_EQ(::chmod(above.c_str(), c.mode), 0);
    const PathTrust got = path_trust(data);
    EXPECT_EQ(got.trust, c.trust) << c.name;
    EXPECT_EQ(got.folder, c.trust == FolderTrust::Ours ? data : above) << c.name;
    // Nothing is made or opened below a folder that fails.
    EXPECT_EQ(open_trusted_folder(data / "made", true).ok(), c.trust == FolderTrust::Ours) << c.name;
    EXPECT_EQ(fs::exists(data / "made"), c.trust == FolderTrust::Ours) << c.name;
  }
  EXPECT_EQ(path_trust_error(tmp / "every account may write" / "p" / "data",
                             path_trust(tmp / "every account may write" / "p" / "data")),
            (tmp / "every account may write" / "p").string() + " (above " +
                (tmp / "every account may write" / "p" / "data").string() + "): every account can write to it");

  // Links above are followed, and where they lead is judged.
  const fs::path links = tmp / "links";
  fs::create_directories(links / "closed" / "data");
  fs::create_directories(links / "open" / "data");
  ASSERT_EQ(::chmod((links / "open").c_str(), 0777), 0);
  fs::create_directory_symlink("closed", links / "to-closed");
  fs::create_directory_symlink(links / "open", links / "to-open");
  fs::create_directory_symlink("loop", links / "loop");
  EXPECT_EQ(folder_trust(links / "to-closed" / "data"), FolderTrust::Ours);
  EXPECT_EQ(path_trust(links / "to-open" / "data").folder, links / "open");
  EXPECT_EQ(folder_trust(links / "to-open" / "data"), FolderTrust::WritableByAll);
  EXPECT_EQ(folder_trust(links / "loop" / "data"), FolderTrust::Link);
  EXPECT_EQ(folder_trust(links / "to-closed" / ".." / "closed" / "data"), FolderTrust::Ours);
  // In a sticky folder another account's link could be swapped by her: it leads nowhere trusted.
  const fs::path sticky = tmp / "sticky";
  fs::create_directory(sticky);
  ASSERT_EQ(::chmod(sticky.c_str(), 01777), 0);
  fs::create_directory_symlink(links / "closed", sticky / "hers");
  ASSERT_EQ(::lchown((sticky / "hers").c_str(), OTHER, OTHER), 0);
  EXPECT_EQ(folder_trust(sticky / "hers" / "data"), FolderTrust::Link);
  fs::create_directory_symlink(links / "closed", sticky / "mine");
  EXPECT_EQ(folder_trust(sticky / "mine" / "data"), FolderTrust::Ours);

  // Another account, whose folders lie below root's: root's folders above count as trusted, a group
  // of root's that she is not in does not, nor an empty group.
  const fs::path shared = tmp / "for-her";
  for (const char* d : {"root-closed/hers", "root-group/hers", "empty/hers"}) fs::create_directories(shared / d);
  ASSERT_EQ(::chmod(tmp.path().c_str(), 0711), 0);
  ASSERT_EQ(::chmod(shared.c_str(), 0755), 0);
  ASSERT_EQ(::chmod((shared / "root-closed").c_str(), 0755), 0);
  ASSERT_EQ(::chmod((shared / "root-group").c_str(), 0775), 0);
  for (const char* d : {"root-closed/hers", "root-group/hers", "empty/hers", "empty"})
    ASSERT_EQ(::chown((shared / d).c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(::chown((shared / "empty" / "hers").c_str(), OTHER, *empty), 0);
  ASSERT_EQ(::chmod((shared / "empty" / "hers").c_str(), 0770), 0);
  const auto seen = trust_as(
      OTHER, OTHER, {shared / "root-closed" / "hers", shared / "root-group" / "hers", shared / "empty" / "hers"});
  EXPECT_EQ(seen,
            (std::vector<FolderTrust>{FolderTrust::Ours, FolderTrust::WritableByGroup, FolderTrust::WritableByGroup}));
}

TEST_F(Files, PrivateFoldersAreCreatedClosedAndOnlyTheUsersOwnAreTaken) {
  const fs::path made = tmp / "a" / "engine-profile";
  ASSERT_TRUE(ensure_private_dir(made).ok());
  EXPECT_EQ(mode_of(made), 0700u);

  // An existing folder of the user's loses the access of others.
  const fs::path old = tmp / "logs";
  fs::create_directory(old);
  ASSERT_EQ(::chmod(old.c_str(), 0755), 0);
  ASSERT_TRUE(ensure_private_dir(old).ok());
  EXPECT_EQ(mode_of(old), 0700u);

  // No link is taken, the user's own neither: nothing is made or changed where it leads.
  fs::create_directory_symlink(old, tmp / "own-link");
  EXPECT_EQ(ensure_private_dir(tmp / "own-link").error(), (tmp / "own-link").string() + ": it is a link");
  fs::create_directory_symlink(tmp / "nowhere", tmp / "dangling");
  EXPECT_FALSE(ensure_private_dir(tmp / "dangling").ok());
  EXPECT_FALSE(fs::exists(tmp / "nowhere"));

  // A folder every account could write may hold what they planted: it is refused, not repaired.
  const fs::path open = tmp / "open";
  fs::create_directory(open);
  ASSERT_EQ(::chmod(open.c_str(), 0777), 0);
  EXPECT_EQ(ensure_private_dir(open).error(), open.string() + ": every account can write to it");
  EXPECT_EQ(mode_of(open), 0777u);

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another account's folder and link";
  const fs::path theirs = tmp / "theirs";
  fs::create_directory(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  EXPECT_FALSE(ensure_private_dir(theirs).ok());
  EXPECT_EQ(mode_of(theirs), 0777u);

  fs::create_directory_symlink(old, tmp / "their-link");
  ASSERT_EQ(::lchown((tmp / "their-link").c_str(), OTHER, OTHER), 0);
  EXPECT_FALSE(ensure_private_dir(tmp / "their-link").ok());
  EXPECT_FALSE(write_private_file(tmp / "their-link", "a.py", "x").ok());
  EXPECT_EQ(entries(old), 0u);
}

}  // namespace
}  // namespace kivo::platform
