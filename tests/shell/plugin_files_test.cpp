#include "shell/plugin_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/reply_script.h"
#include "main_page_fixture.h"
#include "platform/common/base64.h"
#include "support/page_encoding.h"
#include "support/test_env.h"

namespace kivo::shell {
namespace {

namespace fs = std::filesystem;
using Strings = std::vector<std::string>;

std::string read_all(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The page's payload: base64(name) "|" base64(bytes), percent-encoded as the page sends it.
std::string payload(std::string_view name, std::string_view bytes) {
  return platform::base64_encode(name) + "|" + platform::base64_encode(bytes);
}
const auto url_encode = testing::encode_uri_component;

class PluginFiles : public MainPageTest {
 protected:
  void SetUp() override {
    MainPageTest::SetUp();
    if (const char* old = std::getenv("XDG_RUNTIME_DIR")) old_runtime_ = old;
    fs::create_directories(tmp_ / "runtime");
    fs::permissions(tmp_ / "runtime", fs::perms::owner_all, fs::perm_options::replace);
    ::setenv("XDG_RUNTIME_DIR", (tmp_ / "runtime").c_str(), 1);
  }
  void TearDown() override {
    if (old_runtime_) ::setenv("XDG_RUNTIME_DIR", old_runtime_->c_str(), 1);
    else ::unsetenv("XDG_RUNTIME_DIR");
    MainPageTest::TearDown();
  }
  fs::path folder() const { return tmp_ / "runtime" / "kivo-plugins"; }
  // Sends the command as the page does; returns what the page was answered.
  std::vector<std::string> send(const std::string& encoded_payload) {
    main_->clear_records();
    EXPECT_FALSE(main_->navigate_page("kivo-saveplugintmp:" + encoded_payload));
    return main_->evals();
  }
  std::string answer(const std::string& text) {
    return "window.__kivoPluginTmp&&window.__kivoPluginTmp(" + bridge::quote_debug(text) + ");";
  }
  std::optional<std::string> old_runtime_;
};

TEST_F(PluginFiles, DroppedPluginsAreSavedUnderTheirCleanedName) {
  load_engine_page();
  const struct {
    std::string name, saved;
  } cases[] = {
      {"a/b:c\\d.PY", "abcd.PY"},
      {"engine", "engine.py"},
      {".py", ".py"},
      {"/:\\", "plugin.py"},
      {"", "plugin.py"},
      {std::string("x\0y.py", 6), "xy.py"},  // a NUL would cut the path short
      {"..", "...py"},
      {"caf\xff", "caf\xef\xbf\xbd.py"},
      {"\xea\xb2\x80\xec\x83\x89.Py", "\xea\xb2\x80\xec\x83\x89.Py"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.saved);
    const std::string bytes = "# plugin " + c.saved + "\n";
    EXPECT_EQ(send(url_encode(payload(c.name, bytes))), Strings{answer((folder() / c.saved).string())});
    EXPECT_EQ(read_all(folder() / c.saved), bytes);
  }
}

TEST_F(PluginFiles, BadPayloadsAnswerTheEmptyText) {
  load_engine_page();
  const std::string name = platform::base64_encode("a.py");
  for (const std::string& bad : {
           std::string("no-bar"),
           name + "|" + platform::base64_encode("x") + "|" + platform::base64_encode("y"),  // a second "|"
           "YS5weQ|" + platform::base64_encode("x"),                                        // "=" missing
           name + "|QR==",                                                                  // bits after the byte
           name + "|QQ==\n",
       }) {
    EXPECT_EQ(send(url_encode(bad)), Strings{answer("")}) << bad;
  }
  EXPECT_FALSE(fs::exists(folder() / "a.py"));
  // A payload that does not decode gets no answer at all.
  EXPECT_TRUE(send("%zz" + url_encode(payload("a.py", "x"))).empty());
}

TEST_F(PluginFiles, SavingTheSameNameAgainReplacesTheFile) {
  load_engine_page();
  EXPECT_EQ(send(url_encode(payload("same.py", "first version, longer"))),
            Strings{answer((folder() / "same.py").string())});
  EXPECT_EQ(send(url_encode(payload("same.py", "second"))), Strings{answer((folder() / "same.py").string())});
  EXPECT_EQ(read_all(folder() / "same.py"), "second");
}

TEST_F(PluginFiles, TheFolderIsTheUsersOwn) {
  load_engine_page();
  EXPECT_EQ(send(url_encode(payload("a.py", "x"))), Strings{answer((folder() / "a.py").string())});
  struct stat st {};
  ASSERT_EQ(lstat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(st.st_uid, geteuid());

  // Without a runtime folder: a private folder in the data folder.
  ::unsetenv("XDG_RUNTIME_DIR");
  const auto in_data = plugin_temp_dir();
  EXPECT_EQ(in_data.filename(), "kivo-plugins");
  EXPECT_NE(in_data.string().find((tmp_ / "data").string()), std::string::npos) << in_data;
  EXPECT_EQ(send(url_encode(payload("b.py", "y"))), Strings{answer((in_data / "b.py").string())});
}

// What another user of the machine could prepare where the plugins go.
TEST_F(PluginFiles, NothingIsWrittenThroughWhatOthersPlanted) {
  load_engine_page();
  const fs::path victim = tmp_ / "victim.txt";
  std::ofstream(victim) << "the user's own file";

  // A link in place of a plugin file is replaced, never written through.
  fs::create_directory(folder());
  fs::permissions(folder(), fs::perms::owner_all, fs::perm_options::replace);
  fs::create_symlink(victim, folder() / "evil.py");
  EXPECT_EQ(send(url_encode(payload("evil.py", "overwritten"))), Strings{answer((folder() / "evil.py").string())});
  EXPECT_EQ(read_all(victim), "the user's own file");
  EXPECT_FALSE(fs::is_symlink(folder() / "evil.py"));

  // A link of another account in place of the folder (only root can make one here).
  fs::remove_all(folder());
  fs::create_directory(tmp_ / "elsewhere");
  fs::create_directory_symlink(tmp_ / "elsewhere", folder());
  if (geteuid() == 0) {
    ASSERT_EQ(lchown(folder().c_str(), 65534, 65534), 0);
    EXPECT_EQ(send(url_encode(payload("a.py", "x"))), Strings{answer("")});
    EXPECT_TRUE(fs::is_empty(tmp_ / "elsewhere"));
  }

  // A folder of someone else (only root can make one here).
  fs::remove(folder());
  fs::create_directory(folder());
  if (geteuid() == 0) {
    ASSERT_EQ(chown(folder().c_str(), 65534, 65534), 0);
    fs::permissions(folder(), fs::perms::all, fs::perm_options::replace);
    EXPECT_EQ(send(url_encode(payload("a.py", "x"))), Strings{answer("")});
    EXPECT_FALSE(fs::exists(folder() / "a.py"));
  }

  // A folder of the user's own that every account could write may hold what they planted: refused,
  // not repaired.
  ASSERT_EQ(chown(folder().c_str(), geteuid(), getegid()), 0);
  fs::permissions(folder(), fs::perms::all, fs::perm_options::replace);
  EXPECT_EQ(send(url_encode(payload("a.py", "x"))), Strings{answer("")});
  EXPECT_FALSE(fs::exists(folder() / "a.py"));

  // One that others can only enter is closed first.
  fs::permissions(folder(),
                  fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec | fs::perms::others_read |
                      fs::perms::others_exec,
                  fs::perm_options::replace);
  EXPECT_EQ(send(url_encode(payload("a.py", "x"))), Strings{answer((folder() / "a.py").string())});
  struct stat st {};
  ASSERT_EQ(lstat(folder().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST(PluginListing, KeepsEntriesWhoseExtensionIsExactlyPy) {
  test::TempDir tmp;
  for (const char* name : {"a.py", "B.PY", ".py", "readme.txt", "c.py.txt", "d.", "e.Py"})
    std::ofstream(tmp / name) << "x";
  fs::create_directory(tmp / "x.py");  // the entry's type is not examined
  PluginListing listing(tmp.path());
  ASSERT_TRUE(listing.ok());
  auto paths = collect_plugin_files(listing);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Strings{(tmp / "a.py").string(), (tmp / "x.py").string()}));

  PluginListing missing(tmp / "absent");
  EXPECT_FALSE(missing.ok());
  EXPECT_TRUE(collect_plugin_files(missing).empty());
}

// The shipped plugins beside the executable, as the page and the command get them.
TEST(BundledPlugins, ArePluginFilesOfThePluginsFolderAsForwardSlashPaths) {
  test::TempDir tmp;
  engine::AppLocation location;
  EXPECT_TRUE(bundled_plugin_paths(location).empty()) << "no resource folder";
  location.resource_dir = tmp.path();
  EXPECT_TRUE(bundled_plugin_paths(location).empty()) << "no plugins folder";
  EXPECT_EQ(nlohmann::json(bundled_plugin_paths(location)).dump(), "[]");

  fs::create_directory(tmp / "plugins");
  for (const char* name : {"one.py", "two.py", "notes.md"}) std::ofstream(tmp / "plugins" / name) << "x";
  auto paths = bundled_plugin_paths(location);
  std::sort(paths.begin(), paths.end());
  EXPECT_EQ(paths, (Strings{(tmp / "plugins" / "one.py").string(), (tmp / "plugins" / "two.py").string()}));
}

}  // namespace
}  // namespace kivo::shell
