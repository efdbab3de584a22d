#include "update/portable_script.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <sstream>
#include <thread>

#include "support/test_env.h"
#include "update/install_tree.h"

namespace kivo::update {
namespace {

namespace fs = std::filesystem;
using kivo::test::read_text;
using kivo::test::write_text;

TEST(PortableScript, ArchiveAddress) {
  EXPECT_EQ(portable_archive_name("0.3.46-rc.1"), "Kivo_0.3.46-rc.1_portable_linux-x86_64.tar.gz");
  EXPECT_EQ(portable_archive_url("https://download.kivo.io/uploads/kivo", "0.3.46-rc.1"),
            "https://download.kivo.io/uploads/kivo/Kivo_0.3.46-rc.1_portable_linux-x86_64.tar.gz");
}

// Runs the real script with sh against a program folder, a work folder and an address that all
// need quoting: the script reads each back as it was and runs none of it.
class PortableScriptRun : public ::testing::Test {
 protected:
  void SetUp() override {
    program = tmp / "O'Neil apps \\ x" / "Kivo";
    work = tmp / "work $(touch ran) `touch ran`";
    url = "https://example.invalid/Kivo's $(touch " + (tmp / "ran").string() + ") `touch " + (tmp / "ran").string() +
          "` \\ \"x\".tar.gz";
    write_text(program / "kivo", "#!/bin/sh\necho old > \"$PWD/relaunched\"\n");
    write_text(program / "engine/kivo-engine", "old engine");
    write_text(program / "only-here.txt", "mine");
    write_text(program / "data/engine-profile/state", "keep me");
    fs::permissions(program / "kivo", fs::perms::owner_all);
  }

  // The archive's tree: every file the installation needs but those named.
  void new_tree(std::vector<std::string_view> without = {}) {
    const auto src = work / "tree/Kivo";
    for (const auto name : INSTALLATION_FILES)
      if (std::find(without.begin(), without.end(), name) == without.end()) write_text(src / name, "new");
    if (fs::exists(src / "kivo")) {
      write_text(src / "kivo", "#!/bin/sh\necho new > \"$PWD/relaunched\"\n");
      fs::permissions(src / "kivo", fs::perms::owner_all);
    }
    if (fs::exists(src / "engine/kivo-engine")) write_text(src / "engine/kivo-engine", "new engine");
    write_text(src / "proof.txt", "0.3.46");
    write_text(src / "data/engine-profile/state", "from the archive");
  }

  // Runs the script to its end and waits for the relaunched program's mark.
  // `path` goes first on the script's PATH.
  void run(std::vector<int> pids = {}, const fs::path& path = {}) {
    const auto script = tmp / "update.sh";
    write_text(script, portable_update_script({program.string(), url, work.string(), pids}));
    const std::string env = path.empty() ? "" : "PATH='" + path.string() + "':\"$PATH\" ";
    ASSERT_EQ(std::system((env + "sh '" + script.string() + "'").c_str()), 0);
    EXPECT_FALSE(fs::exists(tmp / "ran"));
    EXPECT_FALSE(fs::exists("ran"));
    for (int i = 0; i < 100 && !fs::exists(program / "relaunched"); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }

  std::vector<std::string> log_messages() {
    std::vector<std::string> out;
    std::istringstream in(read_text(program / "kivo-update.log"));
    for (std::string line; std::getline(in, line);) {
      // "2026-01-02T03:04:05 message"
      EXPECT_GT(line.size(), 20u);
      EXPECT_EQ(line[10], 'T') << line;
      out.push_back(line.substr(20));
    }
    return out;
  }

  kivo::test::TempDir tmp;
  fs::path program, work;
  std::string url;
};

TEST_F(PortableScriptRun, CopiesOverTheFolderKeepsDataAndRelaunches) {
  new_tree();
  // A process that has ended but was not reaped yet counts as ended.
  const pid_t zombie = fork();
  if (zombie == 0) _exit(0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  run({zombie});
  waitpid(zombie, nullptr, 0);

  EXPECT_EQ(read_text(program / "relaunched"), "new\n");
  EXPECT_EQ(read_text(program / "proof.txt"), "0.3.46");
  EXPECT_EQ(read_text(program / "engine/kivo-engine"), "new engine");
  EXPECT_EQ(read_text(program / "only-here.txt"), "mine");
  EXPECT_EQ(read_text(program / "data/engine-profile/state"), "keep me");
  EXPECT_FALSE(fs::exists(work));
  EXPECT_EQ(log_messages(), (std::vector<std::string>{"start; wait for app exit", "update from " + url, "copy",
                                                      "copy ok", "relaunch", "done"}));
}

TEST_F(PortableScriptRun, WaitsForTheProcessesToEnd) {
  new_tree();
  const pid_t child = fork();
  if (child == 0) {
    usleep(1500 * 1000);
    _exit(0);
  }
  std::thread reaper([child] { waitpid(child, nullptr, 0); });
  const auto started = std::chrono::steady_clock::now();
  run({child});
  reaper.join();
  // The copy came after the process was gone.
  EXPECT_GE(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(1500));
  EXPECT_EQ(read_text(program / "relaunched"), "new\n");
}

// An archive that lacks a file the installation needs changes nothing: the old program starts again.
TEST_F(PortableScriptRun, AnArchiveWithoutAFileTheInstallationNeedsRelaunchesTheOldProgram) {
  for (const std::string_view missing : {"kivo", "libkivo-shell.so", "webui/private/index.html"}) {
    SCOPED_TRACE(missing);
    fs::remove_all(program.parent_path());
    fs::remove_all(work);
    SetUp();
    new_tree({missing});
    run();
    EXPECT_EQ(read_text(program / "relaunched"), "old\n");
    EXPECT_FALSE(fs::exists(program / "proof.txt"));
    EXPECT_EQ(read_text(program / "engine/kivo-engine"), "old engine");
    EXPECT_EQ(log_messages(),
              (std::vector<std::string>{"start; wait for app exit", "update from " + url,
                                        "ERROR " + std::string(missing) + " missing in archive", "relaunch", "done"}));
  }
}

TEST_F(PortableScriptRun, AFailedCopyPutsTheOldFilesBack) {
  new_tree();
  // A folder cannot replace a file, so the copy of "engine" fails after "kivo" may have been copied.
  fs::remove_all(program / "engine");
  write_text(program / "engine", "a file where the folder goes");
  run();
  EXPECT_EQ(read_text(program / "relaunched"), "old\n");
  EXPECT_EQ(read_text(program / "engine"), "a file where the folder goes");
  EXPECT_FALSE(fs::exists(program / "proof.txt"));
  EXPECT_EQ(read_text(program / "only-here.txt"), "mine");
  EXPECT_FALSE(fs::exists(work));
  const auto messages = log_messages();
  ASSERT_EQ(messages.size(), 6u);
  EXPECT_EQ(messages[2], "copy");
  EXPECT_TRUE(messages[3].starts_with("ERROR copy failed: cp: ")) << messages[3];
  EXPECT_EQ(messages[4], "relaunch");
}

TEST_F(PortableScriptRun, AFailedRestoreKeepsTheOldFilesAndSaysWhere) {
  new_tree();
  fs::remove_all(program / "engine");
  write_text(program / "engine", "a file where the folder goes");
  // The copy back of "engine" fails too (a full disk, say): only the backup still holds it.
  const fs::path bin = tmp / "bin";
  write_text(bin / "cp",
             "#!/bin/sh\nfor a; do case $a in */backup/engine) exit 1 ;; esac; done\nPATH=${PATH#*:} exec cp \"$@\"\n");
  fs::permissions(bin / "cp", fs::perms::owner_all);
  run({}, bin);

  const fs::path backup = work / "backup";
  EXPECT_EQ(read_text(backup / "engine"), "a file where the folder goes");
  EXPECT_EQ(read_text(program / "relaunched"), "old\n");
  const auto messages = log_messages();
  ASSERT_EQ(messages.size(), 8u);
  EXPECT_EQ(messages[3], "ERROR cannot restore engine");
  EXPECT_TRUE(messages[4].starts_with("ERROR copy failed: cp: ")) << messages[4];
  EXPECT_EQ(messages[5], "ERROR the old program could not be put back in full; its files stay in " + backup.string());
  EXPECT_EQ(messages[6], "relaunch");
}

}  // namespace
}  // namespace kivo::update
