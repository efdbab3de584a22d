#include "engine/data_location.h"

#include <gtest/gtest.h>

#include "engine/app_config.h"
#include "engine/test_env.h"

namespace kivo::engine {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;

class DataLocation : public test::EngineHostTest {
 protected:
  void configure(const json& data_dir) { test::write_text(data_root() / "kivo-config.json", json({{"dataDir", data_dir}}).dump()); }
};

TEST_F(DataLocation, PortableMarkerFileOrFolderPutsTheRootBesideTheExecutable) {
  EXPECT_FALSE(is_portable(app));
  EXPECT_EQ(default_data_root(app), data_root());

  fs::create_directories(tmp / "app" / "portable");
  EXPECT_TRUE(is_portable(app));
  EXPECT_EQ(default_data_root(app), tmp / "app" / "data");
  EXPECT_FALSE(fs::exists(tmp / "app" / "data")) << "computed, not created";

  fs::remove(tmp / "app" / "portable");
  test::write_text(tmp / "app" / "portable", "");
  EXPECT_TRUE(is_portable(app));
}

TEST_F(DataLocation, UnknownExecutableIsNeverPortable) {
  fs::create_directories(tmp / "app" / "portable");
  app.exe_path.reset();
  EXPECT_FALSE(is_portable(app));
  EXPECT_EQ(default_data_root(app), data_root());
}

TEST_F(DataLocation, RoamingFolderFollowsXdgDataHomeElseHome) {
  setenv("XDG_DATA_HOME", "relative/ignored", 1);
  EXPECT_EQ(default_data_root(app), tmp / "home" / ".local" / "share" / "app.kivo.desktop");
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(default_data_root(app), tmp / "home" / ".local" / "share" / "app.kivo.desktop");
}

TEST_F(DataLocation, ConfiguredFolderIsTrimmedCreatedAndProbed) {
  const fs::path wanted = tmp / "elsewhere" / "kivo data";
  configure("\u3000 \t" + wanted.string() + " \n\u00A0");
  test::LogCapture logs;
  EXPECT_EQ(effective_data_dir(app), wanted);
  EXPECT_TRUE(fs::is_directory(wanted));
  EXPECT_FALSE(fs::exists(wanted / ".kivo-write-test"));
  EXPECT_TRUE(logs.records.empty());
}

TEST_F(DataLocation, BlankOrNonTextFolderMeansTheRootWithoutWarning) {
  for (const json& value : {json("   "), json(""), json(5), json(true), json(nullptr), json::array({"/x"})}) {
    configure(value);
    test::LogCapture logs;
    EXPECT_EQ(effective_data_dir(app), data_root()) << value.dump();
    EXPECT_TRUE(logs.records.empty()) << value.dump();
  }
  fs::remove(data_root() / "kivo-config.json");
  EXPECT_EQ(effective_data_dir(app), data_root());
}

TEST_F(DataLocation, UnusableFolderWarnsAtEveryCallAndFallsBack) {
  test::write_text(tmp / "blocker", "");
  const fs::path bad = tmp / "blocker" / "data";
  configure("  " + bad.string() + "  ");
  test::LogCapture logs;
  EXPECT_EQ(effective_data_dir(app), data_root());
  EXPECT_EQ(effective_data_dir(app), data_root());
  const std::string warning = "WARN data dir " + bad.string() + " is not usable \u2014 falling back to the default location";
  EXPECT_EQ(logs.records, (std::vector<std::string>{warning, warning}));
}

TEST_F(DataLocation, SetDataDirStoresTheTrimmedFolderThenRestarts) {
  test::write_text(data_root() / "kivo-config.json", R"({"startMinimized":true})");
  int restarts = 0;
  set_data_dir_and_restart("  /srv/kivo \t", [&] { ++restarts; }, app);
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(read_app_config(data_root()), json({{"dataDir", "/srv/kivo"}, {"startMinimized", true}}));

  set_data_dir_and_restart("   ", [&] { ++restarts; }, app);
  EXPECT_EQ(read_app_config(data_root())["dataDir"], "");
  EXPECT_EQ(effective_data_dir(app), data_root());
}

}  // namespace
}  // namespace kivo::engine
