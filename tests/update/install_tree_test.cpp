/*
 * Tests install_package against a fake program folder holding old files, a portable marker, data
 * and a user's own file. The fixture's package replaces the top-level entries it ships. Through a
 * sorted listing of the folder, the tests check that everything else survives, that a failing
 * rename at any of the tried steps restores the old state, that packages lacking required files or
 * holding unsafe entries change nothing, and that an unwritable folder gives an error.
 */
#include "update/install_tree.h"

#include <gtest/gtest.h>

#include "support/test_env.h"
#include "update/tar_builder.h"

namespace kivo::update {
namespace {

namespace fs = std::filesystem;
using namespace testing;
using kivo::test::read_text;
using kivo::test::write_text;

class InstallTree : public ::testing::Test {
 protected:
  void SetUp() override {
    program = tmp / "opt/kivo";
    write_text(program / "kivo", "old kivo");
    write_text(program / "engine/kivo-engine", "old engine");
    write_text(program / "webui/private/index.html", "old page");
    write_text(program / "portable", "");
    write_text(program / "data/state", "keep");
    write_text(program / "notes-of-the-user.txt", "mine");
  }

  // The program folder as "name=content" lines, links and leftovers included.
  std::vector<std::string> listing() const {
    // Folders and links appear as bare relative names, regular files as name=content.
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(program)) {
      std::string line = fs::relative(e.path(), program).string();
      if (e.is_regular_file()) line += "=" + read_text(e.path());
      out.push_back(line);
    }
    // Sorting makes the listing independent of the unspecified order of
    // recursive_directory_iterator.
    std::sort(out.begin(), out.end());
    return out;
  }

  // A whole package with `extra` entries, without the installation files named.
  static std::string with(std::vector<TarEntry> extra, std::string_view without1 = {}, std::string_view without2 = {}) {
    // Every installation file gets an executable placeholder except the one or two named; with({},
    // "kivo") builds a package with all of INSTALLATION_FILES but kivo.
    for (const auto name : INSTALLATION_FILES)
      if (name != without1 && name != without2) extra.push_back(file(std::string(name), "x", 0755));
    return tar_gz(extra);
  }
  static std::string without(std::string_view name1, std::string_view name2 = {}) { return with({}, name1, name2); }

  // The package also carries data/state, while the expected listing keeps "data/state=keep", so
  // the package's copy must not replace the data folder.
  const std::string package = tar_gz(
      {file("kivo", "new kivo", 0755), file("libkivo-shell.so", "new module"), file("engine/kivo-engine", "new engine"),
       file("webui/private/index.html", "new page"), file("webui/public/index.html", "new public page"),
       file("python/python3", "launcher"), file("plugins/a.py", "plugin"), file("data/state", "from the package")});
  kivo::test::TempDir tmp;
  fs::path program;
};

TEST_F(InstallTree, ReplacesTheTopLevelEntriesAndKeepsTheRest) {
  const auto r = install_package(package, program);
  ASSERT_TRUE(r) << r.error();
  // Entries absent from the package (portable, notes-of-the-user.txt, data) stay; engine, webui
  // and the program are replaced, and plugins and python are added.
  EXPECT_EQ(listing(),
            (std::vector<std::string>{
                "data", "data/state=keep", "engine", "engine/kivo-engine=new engine", "kivo=new kivo",
                "libkivo-shell.so=new module", "notes-of-the-user.txt=mine", "plugins", "plugins/a.py=plugin",
                "portable=", "python", "python/python3=launcher", "webui", "webui/private",
                "webui/private/index.html=new page", "webui/public", "webui/public/index.html=new public page"}));
  EXPECT_EQ(fs::status(program / "kivo").permissions() & fs::perms::owner_exec, fs::perms::owner_exec);
}

TEST_F(InstallTree, AFailedRenameRollsEverythingBack) {
  const auto before = listing();
  // Each pass fails a different rename call, from the first to the ninth, with "device or resource
  // busy"; every pass must leave the listing as it was.
  for (int fail_at = 1; fail_at <= 9; ++fail_at) {
    int calls = 0;
    // Every other call does the real rename, rollback moves included, so the rollback has real
    // moves to undo.
    const auto r = install_package(package, program, [&](const fs::path& a, const fs::path& b, std::error_code& ec) {
      if (++calls == fail_at) ec = std::make_error_code(std::errc::device_or_resource_busy);
      else fs::rename(a, b, ec);
    });
    ASSERT_FALSE(r) << fail_at;
    EXPECT_TRUE(r.error().starts_with("cannot replace ")) << r.error();
    EXPECT_EQ(listing(), before) << "failing rename " << fail_at;
  }
}

TEST_F(InstallTree, RefusedPackagesLeaveTheFolderAsItWas) {
  const auto before = listing();
  // The cases show that a required name present as a folder or a symlink counts as missing, and
  // that all missing names appear in one message.
  const struct {
    const char* what;
    std::string package;
    const char* error;
  } cases[] = {
      {"no module", without("libkivo-shell.so"), "the update package lacks libkivo-shell.so"},
      {"no kivo and no engine", without("kivo", "engine/kivo-engine"),
       "the update package lacks kivo, engine/kivo-engine"},
      {"kivo is a folder", with({file("kivo/kivo", "x")}, "kivo"), "the update package lacks kivo"},
      {"the module is a link", with({symlink("libkivo-shell.so", "kivo")}, "libkivo-shell.so"),
       "the update package lacks libkivo-shell.so"},
      {"only the program", tar_gz({file("kivo", "x")}),
       "the update package lacks libkivo-shell.so, engine/kivo-engine, webui/private/index.html, "
       "webui/public/index.html, python/python3"},
      {"unsafe entry", tar_gz({file("kivo", "x"), file("../escape", "x")}),
       "the update archive holds an unsafe entry: ../escape"},
      {"not an archive", "garbage", nullptr},
  };
  for (const auto& c : cases) {
    const auto r = install_package(c.package, program);
    ASSERT_FALSE(r) << c.what;
    // A null error, as in "not an archive", accepts any message; only the failure and the
    // unchanged folder are checked.
    if (c.error) {
      EXPECT_EQ(r.error(), c.error) << c.what;
    }
    EXPECT_EQ(listing(), before) << c.what;
  }
  // If "../escape" were extracted relative to opt/kivo, it would land at opt/escape.
  EXPECT_FALSE(fs::exists(tmp / "opt/escape"));
}

TEST_F(InstallTree, AProgramFolderThatCannotBeWrittenIsAnError) {
  // Nothing can be created in /proc, not even by root.
  const auto r = install_package(package, "/proc");
  ASSERT_FALSE(r);
  // The message names the folder and ends with the system's reason.
  EXPECT_TRUE(r.error().starts_with("the program folder /proc cannot be written: ")) << r.error();
}

}  // namespace
}  // namespace kivo::update
