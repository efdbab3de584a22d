/*
 * Tests of the file helpers on planted links, dangling links and FIFOs. replace_file and
 * create_new_file must not write through what stands at a path. read_file_if_present and
 * read_text_file must refuse non-regular, oversized or non-UTF-8 input without blocking.
 * folder_trust must classify a folder by owner and write access, and ensure_private_dir and
 * write_private_file must refuse folders or links of another account. Cases that give files to
 * another account run only as root and skip otherwise.
 */
#include "platform/files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "support/test_env.h"

namespace kivo::platform {
namespace {

namespace fs = std::filesystem;
using test::read_text;
using test::write_text;

// Another account's uid and gid; chown to it needs root, which these tests run as.
constexpr uid_t OTHER = 65534;

// lstat reports the path itself and not a link's target. The 07777 mask keeps the permission bits
// and the setuid, setgid and sticky bits.
mode_t mode_of(const fs::path& p) {
  struct stat st{};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return st.st_mode & 07777;
}

std::size_t entries(const fs::path& dir) {
  return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

class Files : public ::testing::Test {
 protected:
  test::TempDir tmp;
  // Made on first use. The tests check it afterwards to prove no helper wrote through a link into
  // it.
  fs::path victim() {
    const fs::path v = tmp / "victim.txt";
    if (!fs::exists(v)) write_text(v, "the user's own file");
    return v;
  }
  // What another account might leave at `at`: a link to the user's file, a dangling link, a FIFO.
  void plant(const std::string& kind, const fs::path& at) {
    if (kind == "link") fs::create_symlink(victim(), at);
    // The target's parent does not exist, so any helper that followed the link and made folders
    // would leave tmp/nowhere behind.
    if (kind == "dangling link") fs::create_symlink(tmp / "nowhere" / "x", at);
    // Opening a FIFO for writing waits for a reader, so a helper that wrote through it would hang
    // the test.
    if (kind == "fifo") ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0);
  }
};

TEST_F(Files, ReplaceTakesThePlaceOfWhatStandsThereWithoutWritingThroughIt) {
  for (const std::string kind : {"link", "dangling link", "fifo"}) {
    const fs::path file = tmp / ("settings-" + kind);
    plant(kind, file);
    ASSERT_TRUE(replace_file(file, "new", FileAccess::Private).ok()) << kind;
    // symlink_status does not follow links, so this checks that the planted entry was itself
    // replaced by a regular file.
    EXPECT_EQ(fs::symlink_status(file).type(), fs::file_type::regular) << kind;
    EXPECT_EQ(read_text(file), "new") << kind;
    // FileAccess::Private makes the new file 0600 whatever was planted.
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
  // With the default access, the 0640 of the file being replaced is kept.
  EXPECT_EQ(mode_of(file), 0640u);
  // One entry left means the new content took the old file's place with no temporary file beside
  // it.
  EXPECT_EQ(entries(file.parent_path()), 1u);

  // A disk that fills up keeps the old file whole.
  const std::string big(8192, 'x');
  // The 1024-byte limit makes the 8192-byte write fail. The result is discarded, and the old
  // content and the folder are checked instead.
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
  // An ordinary file counts as standing there too, and its content is left alone.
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
  // An absent file is no error: it reads as an empty optional.
  EXPECT_EQ(read_file_if_present(tmp / "absent", 100).value(), std::nullopt);
  // A link to a regular file is followed.
  EXPECT_EQ(read_file_if_present(tmp / "link", 100).value(), "{}");

  write_text(tmp / "latin1", "M\xFCller");
  // Latin-1 bytes are not valid UTF-8, so the text read fails. An absent file succeeds with exists
  // false.
  EXPECT_FALSE(read_text_file(tmp / "latin1").ok());
  EXPECT_FALSE(read_text_file(tmp / "absent").value().exists);
}

TEST_F(Files, AFolderIsTrustedOnlyWhenOursAndNotWritableByEveryAccount) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to give a folder to another account";
  const struct {
    const char* name;
    mode_t mode;
    uid_t owner;
    FolderTrust trust;
  } cases[] = {
      {"ours", 0755, ::geteuid(), FolderTrust::Ours},
      {"ours, group may write", 0770, ::geteuid(), FolderTrust::Ours},
      {"ours, every account may write", 0777, ::geteuid(), FolderTrust::WritableByAll},
      {"ours, shared like the temporary folder", 01777, ::geteuid(), FolderTrust::WritableByAll},
      {"another account's", 0700, OTHER, FolderTrust::OtherOwner},
  };
  for (const auto& c : cases) {
    const fs::path dir = tmp / c.name;
    fs::create_directory(dir);
    ASSERT_EQ(::chmod(dir.c_str(), c.mode), 0);
    // The other account's folder gets that account's group. The user's folders get the effective
    // group.
    ASSERT_EQ(::chown(dir.c_str(), c.owner, c.owner == OTHER ? OTHER : ::getegid()), 0);
    EXPECT_EQ(folder_trust(dir), c.trust) << c.name;
  }
  EXPECT_EQ(folder_trust(tmp / "absent"), FolderTrust::Absent);
  write_text(tmp / "file", "x");
  EXPECT_EQ(folder_trust(tmp / "file"), FolderTrust::NotAFolder);
  // A link counts as the folder it leads to.
  fs::create_directory_symlink(tmp / "another account's", tmp / "link");
  // The check follows the link, so the link is judged by the other account's folder it leads to.
  EXPECT_EQ(folder_trust(tmp / "link"), FolderTrust::OtherOwner);
  // This reason text is what the log service's refusal message on the standard error shows.
  EXPECT_EQ(folder_trust_reason(FolderTrust::WritableByAll), "every account can write to it");
}

TEST_F(Files, PrivateFoldersAreCreatedClosedAndOnlyTheUsersOwnAreTaken) {
  const fs::path made = tmp / "a" / "engine-profile";
  // Missing parents are created along the way, and the folder ends up 0700.
  ASSERT_TRUE(ensure_private_dir(made).ok());
  EXPECT_EQ(mode_of(made), 0700u);

  // An existing folder of the user's loses the access of others.
  const fs::path old = tmp / "logs";
  fs::create_directory(old);
  ASSERT_EQ(::chmod(old.c_str(), 0755), 0);
  ASSERT_TRUE(ensure_private_dir(old).ok());
  EXPECT_EQ(mode_of(old), 0700u);

  // The user's own link leads to the user's folder.
  fs::create_directory_symlink(old, tmp / "own-link");
  EXPECT_TRUE(ensure_private_dir(tmp / "own-link").ok());

  if (::geteuid() != 0) GTEST_SKIP() << "needs root to plant another account's folder and link";
  const fs::path theirs = tmp / "theirs";
  fs::create_directory(theirs);
  ASSERT_EQ(::chown(theirs.c_str(), OTHER, OTHER), 0);
  ASSERT_EQ(::chmod(theirs.c_str(), 0777), 0);
  // The other account's folder is refused, and its mode stays 0777 untouched.
  EXPECT_FALSE(ensure_private_dir(theirs).ok());
  EXPECT_EQ(mode_of(theirs), 0777u);

  fs::create_directory_symlink(old, tmp / "their-link");
  // lchown changes the owner of the link itself. The link now belongs to another account although
  // it leads to the user's folder, and it is refused.
  ASSERT_EQ(::lchown((tmp / "their-link").c_str(), OTHER, OTHER), 0);
  EXPECT_FALSE(ensure_private_dir(tmp / "their-link").ok());
  EXPECT_FALSE(write_private_file(tmp / "their-link", "a.py", "x").ok());
  // The user's folder stays empty, so write_private_file put nothing through the refused link.
  EXPECT_EQ(entries(old), 0u);
}

}  // namespace
}  // namespace kivo::platform
