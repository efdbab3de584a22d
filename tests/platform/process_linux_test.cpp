#include "platform/process.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "engine/test_env.h"

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;

TEST(Process, ExitCodeAndWaiting) {
  auto p = spawn_process("/bin/sh", {"-c", "exit 3"});
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->wait(), 3);
  EXPECT_EQ(p->try_wait(), 3);
}

TEST(Process, TerminateEndsARunningChild) {
  auto p = spawn_process("/bin/sleep", {"30"}, {.kill_with_parent = true});
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_FALSE(p->try_wait().has_value());
  EXPECT_TRUE(p->terminate().ok());
  EXPECT_EQ(p->wait(), 128 + 9);
}

TEST(Process, ProgramThatCannotRunIsAnError) {
  test::TempDir tmp;
  auto missing = spawn_process(tmp / "absent", {});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), "No such file or directory");
  test::write_text(tmp / "text", "hello");
  std::filesystem::permissions(tmp / "text", std::filesystem::perms::owner_read);
  auto denied = spawn_process(tmp / "text", {});
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "Permission denied");
}

TEST(Process, ChildKeepsFolderAndEnvironmentButNoOtherDescriptors) {
  test::TempDir tmp;
  const auto out = tmp / "out";
  setenv("KIVO_PROCESS_TEST", "inherited", 1);
  std::FILE* held = std::fopen((tmp / "held").c_str(), "w");  // an open descriptor of this process
  ASSERT_NE(held, nullptr);
  auto p = spawn_process("/bin/sh", {"-c", "{ pwd; echo \"$KIVO_PROCESS_TEST\"; ls /proc/self/fd | wc -l; } > '" +
                                               out.string() + "'"});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->wait(), 0);
  std::fclose(held);
  // The listing sees stdin, stdout (redirected), stderr and its own directory handle.
  EXPECT_EQ(test::read_text(out), std::filesystem::current_path().string() + "\ninherited\n4\n");
}

}  // namespace
}  // namespace kivo::platform
