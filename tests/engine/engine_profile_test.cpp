/*
 * Tests write_engine_profile, which takes engine_ini_settings and merges them into Kivo.ini and
 * then Kivo.conf under profile/Kivo/config, creates the logs folder, and reports failure through
 * ok() and error(). Web UI and Python rows appear only when the resource folder holds those files,
 * and a link among the profile folders or a file that cannot be written stops the write.
 */
#include "engine/engine_profile.h"

#include <gtest/gtest.h>

#include "engine/path_text.h"
#include "support/test_env.h"

namespace kivo::engine {
namespace {

namespace fs = std::filesystem;

class EngineProfile : public test::EngineHostTest {
 protected:
  // The data folder's name has a blank, which the logs path carries unquoted.
  fs::path profile() const { return tmp / "data dir" / "engine-profile"; }
  fs::path config(const char* name) const { return profile() / "Kivo" / "config" / name; }
  void install_webui() { test::write_text(tmp / "app" / "webui" / "private" / "index.html", "<html>"); }
  void install_python() { test::write_text(tmp / "app" / "python" / "python", ""); }
  // The stored password text starts with @, so it is written in quotes.
  const EngineLogin login{"kivo", "@ByteArray(c2FsdA==:a2V5)"};
};

// An empty profile gets every setting: the login, the Web UI on loopback, logs, web interface, Python.
TEST_F(EngineProfile, EmptyProfileGetsTheFullSettingsInBothFiles) {
  install_webui();
  install_python();
  ASSERT_TRUE(write_engine_profile(profile(), login, app).ok());
  // The BitTorrent and RSS rows are defaults rather than settings, so their sections follow the
  // settings' ones; ServerDomains is written with an empty value.
  const std::string expected =
      "[LegalNotice]\n"
      "Accepted=true\n"
      "[Preferences]\n"
      "WebUI\\Enabled=true\n"
      "WebUI\\Port=8384\n"
      "WebUI\\LocalHostAuth=true\n"
      "WebUI\\Username=kivo\n"
      "WebUI\\Password_PBKDF2=\"@ByteArray(c2FsdA==:a2V5)\"\n"
      "WebUI\\Address=127.0.0.1\n"
      "WebUI\\ServerDomains=\n"
      "WebUI\\AlternativeUIEnabled=true\n"
      "WebUI\\RootFolder=" +
      (tmp / "app" / "webui").string() +
      "\n"
      "Search\\pythonExecutablePath=" +
      (tmp / "app" / "python" / "python").string() +
      "\n"
      "[Application]\n"
      "FileLogger\\Enabled=true\n"
      "FileLogger\\Backup=true\n"
      "FileLogger\\DeleteOld=true\n"
      "FileLogger\\MaxSizeBytes=1048576\n"
      "FileLogger\\Age=7\n"
      "FileLogger\\AgeType=0\n"
      "FileLogger\\Path=" +
      (tmp / "data dir" / "logs").string() +
      "\n"
      "[BitTorrent]\n"
      "Session\\IgnoreSlowTorrentsForQueueing=true\n"
      "[RSS]\n"
      "Session\\EnableProcessing=true\n"
      "AutoDownloader\\EnableProcessing=true\n";
  EXPECT_EQ(test::read_text(config("Kivo.ini")), expected);
  // Both files get the same text when neither existed.
  EXPECT_EQ(test::read_text(config("Kivo.conf")), expected);
  EXPECT_TRUE(fs::is_directory(tmp / "data dir" / "logs"));
  // The login and the logs are the user's alone.
  for (const fs::path& p : {profile(), profile() / "Kivo" / "config", tmp / "data dir" / "logs"})
    EXPECT_EQ(fs::status(p).permissions(), fs::perms::owner_all) << p;
  for (const char* name : {"Kivo.ini", "Kivo.conf"})
    EXPECT_EQ(fs::status(config(name)).permissions(), fs::perms::owner_read | fs::perms::owner_write) << name;
}

TEST_F(EngineProfile, WebInterfaceRowsNeedTheIndexFileAndOnlyWrittenKeysAreStripped) {
  fs::create_directories(tmp / "app" / "webui" / "private" / "index.html");  // a folder does not count
  // This run writes no Web UI root, so the old rows under those keys survive; only keys this run
  // writes are taken out.
  test::write_text(config("Kivo.conf"), "[Preferences]\nWebUI\\RootFolder=/old\nWebUI\\AlternativeUIEnabled=true\n");
  ASSERT_TRUE(write_engine_profile(profile(), login, app).ok());
  const std::string conf = test::read_text(config("Kivo.conf"));
  EXPECT_NE(conf.find("WebUI\\RootFolder=/old\n"), std::string::npos) << conf;
  EXPECT_NE(conf.find("WebUI\\AlternativeUIEnabled=true\n"), std::string::npos) << conf;
  // No Python was installed, so no Python path row is written.
  EXPECT_EQ(conf.find("pythonExecutablePath"), std::string::npos) << conf;
}

TEST_F(EngineProfile, RssProcessingTheUserTurnedOffStaysOff) {
  test::write_text(config("Kivo.conf"), "[RSS]\nSession\\EnableProcessing=false\n");
  ASSERT_TRUE(write_engine_profile(profile(), login, app).ok());
  const std::string conf = test::read_text(config("Kivo.conf"));
  // The user's false stays; the missing AutoDownloader row goes under the existing header, ahead
  // of its older line.
  EXPECT_TRUE(conf.starts_with("[RSS]\nAutoDownloader\\EnableProcessing=true\nSession\\EnableProcessing=false\n"))
      << conf;
  EXPECT_EQ(conf.find("Session\\EnableProcessing=true"), std::string::npos) << conf;
}

TEST_F(EngineProfile, UnknownResourceFolderWritesTheAlwaysRowsOnly) {
  install_webui();
  install_python();
  app.resource_dir.reset();
  // With the resource folder unknown, installed files are not looked for.
  const auto settings = engine_ini_settings(profile(), login, app);
  // What a resource folder without the web interface and Python gives.
  app.resource_dir = tmp / "empty";
  EXPECT_EQ(settings, engine_ini_settings(profile(), login, app));
  for (const auto& [key, value] : settings) EXPECT_EQ(key.find("RootFolder"), std::string::npos) << key;
  EXPECT_EQ(settings.back().first, "Application\\FileLogger\\Path");
}

TEST_F(EngineProfile, ConfigFolderThatCannotBeCreatedIsAnErrorAndNothingWritten) {
  // A plain file at the profile's place makes creating the config folder fail.
  test::write_text(profile(), "a file where the profile folder should be");
  const auto written = write_engine_profile(profile(), login, app);
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().starts_with("failed to write engine profile: ")) << written.error();
  // The logs folder is not made when this earlier step fails.
  EXPECT_FALSE(fs::exists(tmp / "data dir" / "logs"));
}

// A link anywhere in the profile's folders, the user's own included, is never written through, and
// the profile counts as not written.
TEST_F(EngineProfile, ALinkAmongTheProfileFoldersIsAnErrorAndItsTargetUntouched) {
  // Each round puts the link at another depth: the profile itself, its Kivo folder, then config.
  for (const fs::path link : {profile(), profile() / "Kivo", profile() / "Kivo" / "config"}) {
    SCOPED_TRACE(link.string());
    // The data folder is cleared each round, taking the previous link with it.
    fs::remove_all(tmp / "data dir");
    const fs::path elsewhere = tmp / "elsewhere";
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    fs::create_directories(link.parent_path());
    fs::create_directory_symlink(elsewhere, link);
    const auto written = write_engine_profile(profile(), login, app);
    ASSERT_FALSE(written.ok());
    EXPECT_EQ(written.error(), "failed to write engine profile: " + link.string() + ": it is a link");
    // Nothing appeared in the link's target.
    EXPECT_TRUE(fs::is_empty(elsewhere));
  }
}

TEST_F(EngineProfile, FailedFirstFileLeavesTheSecondUntouched) {
  // A folder where Kivo.ini goes makes the first file fail, and the call returns before Kivo.conf
  // is written.
  fs::create_directories(config("Kivo.ini"));
  test::write_text(config("Kivo.conf"), "[Meta]\nX=1\n");
  const auto written = write_engine_profile(profile(), login, app);
  ASSERT_FALSE(written.ok());
  EXPECT_TRUE(written.error().starts_with("failed to write engine profile: ")) << written.error();
  EXPECT_EQ(test::read_text(config("Kivo.conf")), "[Meta]\nX=1\n");
}

TEST_F(EngineProfile, FailedSecondFileKeepsTheFirstWritten) {
  // With Kivo.conf a folder the call fails, yet Kivo.ini already holds the merged text: the first
  // write is not undone.
  fs::create_directories(config("Kivo.conf"));
  EXPECT_FALSE(write_engine_profile(profile(), login, app).ok());
  EXPECT_TRUE(test::read_text(config("Kivo.ini")).starts_with("[LegalNotice]\n"));
}

TEST(PathToForwardSlashes, Cases) {
  const struct {
    std::string path, text;
  } cases[] = {
      {"\\\\?\\C:\\Users\\kivo\\data", "C:/Users/kivo/data"},
      {"//?///?/C:/x", "C:/x"},
      {"/home/a b/c\\d", "/home/a b/c/d"},
      {"/home/\xFF/x", "/home/\xEF\xBF\xBD/x"},
      {"relative", "relative"},
  };
  for (const auto& c : cases) EXPECT_EQ(path_to_forward_slashes(c.path), c.text) << c.path;
}

}  // namespace
}  // namespace kivo::engine
