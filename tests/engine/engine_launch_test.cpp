/*
 * Tests how the app finds and starts its engine: find_engine_executable tries each folder of
 * engine_search_dirs under two names, start_engine writes the profile and runs the found program,
 * and on any failure or with no program the URL from read_server_url_file is used instead. The
 * EngineHostTest fixture provides tmp, app and data_root(), and a shell script that records its
 * arguments plays the engine.
 */
#include "engine/engine_launch.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "engine/server_url_file.h"
#include "support/test_env.h"

namespace kivo::engine {
namespace {

namespace fs = std::filesystem;

class EngineLaunchTest : public test::EngineHostTest {
 protected:
  // An engine stand-in that writes its arguments, one a line, beside itself.
  void install_recording_engine(const fs::path& exe) {
    // $0.args is the script's own path with .args added, so the record lands beside exe, one
    // argument a line even with blanks.
    test::write_text(exe, "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$0.args\"\n");
    fs::permissions(exe, fs::perms::owner_all);
  }
};

// The cases give the order: folders first (resources' engine, then the executable folder's engine,
// then its binaries), and inside each folder kivo-engine before qbittorrent-nox.
TEST_F(EngineLaunchTest, SearchOrderFoldersFirstThenNames) {
  const fs::path app_dir = tmp / "app";
  const fs::path res = tmp / "resources";
  app.resource_dir = res;
  const struct {
    const char* name;
    std::vector<fs::path> files;
    std::vector<fs::path> folders;
    std::optional<fs::path> found;
  } cases[] = {
      {"nothing", {}, {}, std::nullopt},
      {"engine folder before exe folder",
       {app_dir / "kivo-engine", app_dir / "engine" / "kivo-engine"},
       {},
       app_dir / "engine" / "kivo-engine"},
      {"folder before name",
       {app_dir / "binaries" / "kivo-engine", app_dir / "engine" / "qbittorrent-nox"},
       {},
       app_dir / "engine" / "qbittorrent-nox"},
      {"resources before exe folder",
       {app_dir / "engine" / "kivo-engine", res / "engine" / "qbittorrent-nox"},
       {},
       res / "engine" / "qbittorrent-nox"},
      {"a folder of that name is skipped",
       {app_dir / "engine" / "qbittorrent-nox"},
       {app_dir / "engine" / "kivo-engine"},
       app_dir / "engine" / "qbittorrent-nox"},
      {"binaries last", {app_dir / "binaries" / "qbittorrent-nox"}, {}, app_dir / "binaries" / "qbittorrent-nox"},
  };
  for (const auto& c : cases) {
    fs::remove_all(app_dir);
    fs::remove_all(res);
    for (const auto& f : c.files) test::write_text(f, "");
    for (const auto& d : c.folders) fs::create_directories(d);
    EXPECT_EQ(find_engine_executable(app), c.found) << c.name;
  }
}

TEST_F(EngineLaunchTest, LinksAreFollowed) {
  test::write_text(tmp / "real-engine", "");
  fs::create_directories(tmp / "app" / "engine");
  // A dangling link under the first name is passed over; the second name's link reaches a file,
  // and the link's own path, not its target, is returned.
  fs::create_symlink(tmp / "missing", tmp / "app" / "engine" / "kivo-engine");
  fs::create_symlink(tmp / "real-engine", tmp / "app" / "engine" / "qbittorrent-nox");
  EXPECT_EQ(find_engine_executable(app), tmp / "app" / "engine" / "qbittorrent-nox");
}

TEST_F(EngineLaunchTest, UnknownFoldersAreLeftOut) {
  app.exe_path.reset();
  app.resource_dir.reset();
  EXPECT_TRUE(engine_search_dirs(app).empty());
  // A resource folder alone yields only its engine subfolder; the entries taken from the
  // executable's folder drop out.
  app.resource_dir = tmp / "app";
  EXPECT_EQ(engine_search_dirs(app), std::vector<fs::path>{tmp / "app" / "engine"});
}

TEST_F(EngineLaunchTest, StartsTheEngineWithTheProfileAsOneArgument) {
  // kivo-config.json moves the data folder to one whose name has a blank, which the profile
  // argument must carry intact.
  test::write_text(data_root() / "kivo-config.json", "{\"dataDir\":\"" + (tmp / "my data").string() + "\"}");
  const fs::path exe = tmp / "app" / "engine" / "kivo-engine";
  install_recording_engine(exe);
  auto launch = start_engine(app);
  EXPECT_EQ(launch.base_url, "http://127.0.0.1:8384");
  ASSERT_TRUE(launch.child.has_value());
  EXPECT_EQ(launch.child->wait(), 0);
  const fs::path profile = tmp / "my data" / "engine-profile";
  // Flag and path form one argument, so the blank survives, and the legal notice is confirmed on
  // the command line.
  EXPECT_EQ(test::read_text(exe.string() + ".args"), "--profile=" + profile.string() + "\n--confirm-legal-notice\n");
  EXPECT_TRUE(fs::exists(profile / "Kivo" / "config" / "Kivo.conf"));
  EXPECT_FALSE(fs::exists(tmp / "my data" / "kivo.json"));
}

// Settings this start did not write may be another account's (a program to run on every torrent):
// the engine is not started on them.
TEST_F(EngineLaunchTest, AProfileThatCannotBeWrittenIsNeverStarted) {
  const fs::path exe = tmp / "app" / "engine" / "kivo-engine";
  install_recording_engine(exe);
  const fs::path planted = tmp / "planted";
  test::write_text(planted / "config" / "Kivo.conf", "[AutoRun]\nOnTorrentAdded\\Enabled=true\n");
  fs::create_directories(data_root() / "engine-profile");
  // Kivo inside the profile is a link to the planted folder, so writing the profile would go
  // through it.
  fs::create_directory_symlink(planted, data_root() / "engine-profile" / "Kivo");
  test::LogCapture logs;
  auto launch = start_engine(app);
  EXPECT_FALSE(launch.child.has_value());
  EXPECT_EQ(launch.base_url, DEFAULT_SERVER_URL);
  EXPECT_EQ(launch.unwritten_profile, data_root() / "engine-profile") << "the failure page names it";
  EXPECT_FALSE(fs::exists(exe.string() + ".args")) << "the engine never ran";
  // Exactly one error line, naming the link rather than the profile folder the result carries.
  EXPECT_EQ(logs.records, (std::vector<std::string>{"ERROR failed to write engine profile: " +
                                                    (data_root() / "engine-profile" / "Kivo").string() +
                                                    ": it is a link; the engine is not started"}));
  // The planted file is unchanged, so nothing was written through the link.
  EXPECT_EQ(test::read_text(planted / "config" / "Kivo.conf"), "[AutoRun]\nOnTorrentAdded\\Enabled=true\n");
}

TEST_F(EngineLaunchTest, EngineThatCannotStartIsLoggedAndTheExternalServerUsed) {
  const fs::path exe = tmp / "app" / "engine" / "kivo-engine";
  // Executable, but neither a script with an interpreter line nor a binary, so exec fails with
  // ENOEXEC.
  test::write_text(exe, "not a program");
  fs::permissions(exe, fs::perms::owner_all);
  test::LogCapture logs;
  auto launch = start_engine(app);
  EXPECT_FALSE(launch.child.has_value());
  EXPECT_EQ(launch.base_url, DEFAULT_SERVER_URL);
  ASSERT_EQ(logs.records.size(), 1u);
  EXPECT_EQ(logs.records[0], "ERROR failed to launch " + exe.string() + ": Exec format error");
  // This fallback also creates the missing kivo.json with the default text.
  EXPECT_EQ(test::read_text(data_root() / "kivo.json"), DEFAULT_SERVER_URL_FILE_TEXT);
}

TEST_F(EngineLaunchTest, NoEngineMeansTheExternalServerWithoutLog) {
  test::write_text(data_root() / "kivo.json", R"({"serverUrl":"http://nas.local:8080/","other":1})");
  test::LogCapture logs;
  auto launch = start_engine(app);
  EXPECT_FALSE(launch.child.has_value());
  EXPECT_EQ(launch.base_url, "http://nas.local:8080");
  EXPECT_TRUE(logs.records.empty());
}

TEST_F(EngineLaunchTest, ServerUrlFile) {
  const std::string def = DEFAULT_SERVER_URL_FILE_TEXT;
  EXPECT_EQ(nlohmann::json::parse(def), (nlohmann::json{{"serverUrl", "http://127.0.0.1:8080"}}));
  // Trailing slashes are cut and blanks kept; a number, a missing key, a non-object, a byte-order
  // mark or bytes that are not UTF-8 give the default URL and a rewritten file, while slashes only
  // give an empty URL and the file stays.
  const struct {
    const char* name;
    std::optional<std::string> file;
    std::string url;
    bool rewritten;
  } cases[] = {
      {"missing", std::nullopt, "http://127.0.0.1:8080", true},
      {"two trailing slashes", R"({"serverUrl":"http://127.0.0.1:8080//"})", "http://127.0.0.1:8080", false},
      {"slashes only", R"({"serverUrl":"///"})", "", false},
      {"blanks kept", R"( {"serverUrl":" http://x "} )", " http://x ", false},
      {"number", R"({"serverUrl":8080})", "http://127.0.0.1:8080", true},
      {"no key", R"({"url":"http://x"})", "http://127.0.0.1:8080", true},
      {"not an object", R"(["http://x"])", "http://127.0.0.1:8080", true},
      {"byte-order mark", "\xEF\xBB\xBF{\"serverUrl\":\"http://x\"}", "http://127.0.0.1:8080", true},
      {"not UTF-8", "{\"serverUrl\":\"http://\xFF\"}", "http://127.0.0.1:8080", true},
  };
  const fs::path file = data_root() / "kivo.json";
  for (const auto& c : cases) {
    // The whole data root is removed so the missing case really has no file and no rewrite carries
    // over.
    fs::remove_all(data_root());
    if (c.file) test::write_text(file, *c.file);
    EXPECT_EQ(read_server_url_file(app), c.url) << c.name;
    EXPECT_EQ(test::read_text(file), c.rewritten ? def : *c.file) << c.name;
  }
}

}  // namespace
}  // namespace kivo::engine
