/*
 * Tests extract_tar_gz and its two rule functions on archives built in memory with the tar_builder
 * helpers. A normal tree with folders, symlinks, a hard link and modes unpacks; entries that would
 * reach outside the destination, special files and broken input are refused; and the name and link
 * rules are checked directly on sample strings.
 */
#include "update/archive.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/test_env.h"
#include "update/tar_builder.h"

namespace kivo::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;

std::string read(const fs::path& p) { return kivo::test::read_text(p); }

TEST(UpdateArchive, UnpacksFilesFoldersSafeLinksAndModes) {
  kivo::test::TempDir tmp;
  const auto dest = tmp.path() / "out";
  fs::create_directory(dest);
  const auto r =
      extract_tar_gz(tar_gz({dir("./"), dir("Kivo/"), file("Kivo/kivo", "#!/bin/sh\n", 0755), dir("Kivo/webui/private"),
                             file("Kivo/webui/private/index.html", "<html>"), symlink("Kivo/webui/current", "private"),
                             hardlink("Kivo/kivo-again", "Kivo/kivo"), file("./Kivo/setuid", "x", 04755)}),
                     dest);
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(read(dest / "Kivo/kivo"), "#!/bin/sh\n");
  // Masking with perms::all compares only the permission bits.
  EXPECT_EQ(fs::status(dest / "Kivo/kivo").permissions() & fs::perms::all, static_cast<fs::perms>(0755));
  // Reading through the symlink shows that it resolves inside the tree.
  EXPECT_EQ(read(dest / "Kivo/webui/current/index.html"), "<html>");
  EXPECT_EQ(fs::read_symlink(dest / "Kivo/webui/current"), "private");
  EXPECT_EQ(read(dest / "Kivo/kivo-again"), "#!/bin/sh\n");
  struct stat st {};
  ASSERT_EQ(stat((dest / "Kivo/setuid").c_str(), &st), 0);
  // The entry was stored as 04755, so it must come out as 0755 with the set-user-id bit dropped.
  EXPECT_EQ(st.st_mode & 07777, 0755u);  // no set-id bits
}

TEST(UpdateArchive, RefusesEntriesThatLeaveTheTree) {
  const std::vector<std::pair<const char*, std::vector<TarEntry>>> cases = {
      {"absolute name", {file("/tmp/kivo-escape", "x")}},
      {"parent folder", {file("../kivo-escape", "x")}},
      {"parent inside the name", {dir("a/"), file("a/../../kivo-escape", "x")}},
      {"absolute link", {symlink("etc", "/etc")}},
      {"link climbing out", {dir("a/"), symlink("a/up", "../..")}},
      {"climb after a link", {dir("d/"), symlink("d/l", ".."), symlink("x", "d/l/..")}},
      {"hard link out", {hardlink("h", "../outside")}},
      {"special file", {fifo("pipe")}},
      {"writing through a link", {symlink("l", "."), file("l/kivo", "x")}},
  };
  for (const auto& [what, entries] : cases) {
    kivo::test::TempDir tmp;
    const auto dest = tmp.path() / "out";
    fs::create_directory(dest);
    // Each case gets its own folder, so a leftover from one case cannot decide the next.
    EXPECT_FALSE(extract_tar_gz(tar_gz(entries), dest)) << what;
    EXPECT_FALSE(fs::exists(tmp.path() / "kivo-escape")) << what;
  }
  // The "absolute name" case aims at /tmp/kivo-escape itself, so that path is checked after the
  // loop.
  EXPECT_FALSE(fs::exists("/tmp/kivo-escape"));
}

TEST(UpdateArchive, NotAnArchive) {
  kivo::test::TempDir tmp;
  EXPECT_FALSE(extract_tar_gz("not an archive at all", tmp.path()));
  std::string cut = tar_gz({file("kivo", std::string(100000, 'k'))});
  // Halving the compressed bytes leaves a truncated gzip stream, which must fail rather than
  // unpack part of the file.
  cut.resize(cut.size() / 2);
  EXPECT_FALSE(extract_tar_gz(cut, tmp.path()));
}

TEST(UpdateArchive, NameAndLinkRules) {
  // ".." inside a longer component, as in "a..b" or "..a", is accepted; only a whole ".."
  // component is refused.
  for (const char* good : {"a", "a/b", "./a", "a/./b", "a/", "a..b", "..a"})
    EXPECT_TRUE(entry_name_is_safe(good)) << good;
  for (const char* bad : {"", "/", ".", "./", "/a", "..", "../a", "a/..", "a/../b"})
    EXPECT_FALSE(entry_name_is_safe(bad)) << bad;
  // Targets count from the link's folder: from a/b, "../../c" reaches the top, while "../../../c"
  // climbs above it.
  EXPECT_TRUE(link_target_is_safe("a/b/l", "../c"));
  EXPECT_TRUE(link_target_is_safe("a/b/l", "../../c"));
  EXPECT_FALSE(link_target_is_safe("a/b/l", "../../../c"));
  // "c/../d" would stay inside, yet it is refused, so a ".." after a normal component is unsafe
  // too.
  EXPECT_FALSE(link_target_is_safe("l", "c/../d"));
  EXPECT_FALSE(link_target_is_safe("l", "/c"));
  EXPECT_FALSE(link_target_is_safe("l", ""));
}

}  // namespace
}  // namespace kivo::update
