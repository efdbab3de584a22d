/*
 * Tests of the log service, each run against its own temporary folder. SetUp and TearDown both
 * call reset_sinks, so a service set up by one test writes nothing into the next. XDG_DATA_HOME is
 * pointed inside that folder, so the default log target lands there too. Each test calls
 * init_log_service with a Config of targets, logs through info, warn, debug or write, and reads
 * the files back. The tests cover the level filter, targets that are refused and reported on the
 * standard error, a second service that adds nothing, and a full file moved aside.
 */
#include "platform/log.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;

// Reads the whole file as raw bytes. A file that did not open yields an empty string, which the
// find checks then treat as a missing record.
std::string read(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct LogServiceTest : ::testing::Test {
  void SetUp() override {
    kivo::log::reset_sinks();
    // The folder is named after the test, so tests never share log files.
    dir = fs::temp_directory_path() /
          ("kivo-log-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir);
    // The last argument 1 overwrites any value already set, so Target::log_dir resolves under
    // dir/share and never in the real data folder.
    setenv("XDG_DATA_HOME", (dir / "share").c_str(), 1);
  }
  void TearDown() override {
    kivo::log::reset_sinks();
    fs::remove_all(dir);
  }
  fs::path dir;
};

TEST_F(LogServiceTest, RecordsFromInfoUpGoToEveryFileTarget) {
  kivo::log::Config c;
  c.targets = {kivo::log::Target::log_dir(), kivo::log::Target::folder_target(dir / "data" / "logs", "kivo")};
  ASSERT_TRUE(kivo::log::init_log_service(c, "app.kivo.desktop", "Kivo"));
  kivo::log::info("hello");
  kivo::log::warn("careful");
  kivo::log::debug("hidden");
  kivo::log::write(kivo::log::Level::Error, "single_instance", "bad");

  // The default file is XDG_DATA_HOME, then the identifier, then "logs", then the product name
  // plus ".log": here dir/share/app.kivo.desktop/logs/Kivo.log.
  const auto service = dir / "share" / "app.kivo.desktop" / "logs" / "Kivo.log";
  EXPECT_EQ(*kivo::log::default_log_file("app.kivo.desktop", "Kivo"), service);
  for (const auto& file : {service, dir / "data" / "logs" / "kivo.log"}) {
    const auto text = read(file);
    // Records logged through info and warn carry the source app_lib. Records from write carry the
    // source they are given.
    EXPECT_NE(text.find("[app_lib][INFO] hello\n"), std::string::npos) << file;
    EXPECT_NE(text.find("[app_lib][WARN] careful\n"), std::string::npos);
    EXPECT_NE(text.find("[single_instance][ERROR] bad\n"), std::string::npos);
    // Debug is below info, so it reaches no file.
    EXPECT_EQ(text.find("hidden"), std::string::npos);
  }
}

// A log file that cannot be opened, or whose folder another account could swap (a folder above it
// every account can write), stops nothing: the others and the standard error get the records, and
// the standard error says which file and why. Nothing is made in the refused place.
TEST_F(LogServiceTest, AFileThatCannotBeOpenedIsLeftOutForTheStandardError) {
  fs::create_directories(dir / "open");
  // perms::all gives mode 0777, so every account can write to "open", and a logs folder made under
  // it would be refused.
  fs::permissions(dir / "open", fs::perms::all);
  // A plain file named "blocker" makes creating blocker/logs fail.
  std::ofstream(dir / "blocker") << "a file where a folder should be";
  kivo::log::Config c;
  c.targets = {kivo::log::Target::folder_target(dir / "ok", "kivo"),
               kivo::log::Target::folder_target(dir / "blocker" / "logs", "kivo"),
               kivo::log::Target::folder_target(dir / "open" / "logs", "kivo")};
  // Capture starts before init, because the refusals are reported while the targets are opened.
  testing::internal::CaptureStderr();
  ASSERT_TRUE(kivo::log::init_log_service(c, "app.kivo.desktop", "Kivo"));
  kivo::log::info("kept");
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("the log file " + (dir / "blocker" / "logs" / "kivo.log").string() + " is not written"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("the log file " + (dir / "open" / "logs" / "kivo.log").string() + " is not written \u2014 " +
                     (dir / "open").string() + " (above " + (dir / "open" / "logs").string() +
                     "): every account can write to it; the records go to the standard error"),
            std::string::npos)
      << err;
  EXPECT_NE(err.find("[app_lib][INFO] kept\n"), std::string::npos) << err;
  // The refused folder is checked before anything is created, so no logs folder appears.
  EXPECT_FALSE(fs::exists(dir / "open" / "logs"));
  const auto text = read(dir / "ok" / "kivo.log");
  EXPECT_NE(text.find("kept"), std::string::npos);

  // Added once: a second service adds no second sink.
  EXPECT_FALSE(kivo::log::init_log_service(c, "app.kivo.desktop", "Kivo"));
  kivo::log::info("once");
  const auto again = read(dir / "ok" / "kivo.log");
  // The first and the last match are at the same place, so "once" was written exactly once.
  EXPECT_EQ(again.find("once"), again.rfind("once"));
}

TEST_F(LogServiceTest, AFullFileIsMovedAsideAndBegunAnew) {
  kivo::log::Config c;
  c.max_file_size = 1000;
  c.targets = {kivo::log::Target::folder_target(dir, "kivo")};
  ASSERT_TRUE(kivo::log::init_log_service(c, "app.kivo.desktop", "Kivo"));
  // Each record holds at least "[app_lib][INFO] record number N\n", which is 32 bytes for one
  // digit and 33 for two. Forty records come to at least 10×32 + 30×33 = 1310 bytes, more than the
  // 1000-byte limit, so at least one move aside must happen.
  for (int i = 0; i < 40; ++i) kivo::log::info("record number " + std::to_string(i));
  const auto current = read(dir / "kivo.log");
  const auto old = read(dir / "kivo.old.log");
  EXPECT_LE(current.size(), 1000u);
  EXPECT_LE(old.size(), 1000u);
  EXPECT_NE(current.find("record number 39\n"), std::string::npos);
  EXPECT_FALSE(old.empty());
}

}  // namespace
