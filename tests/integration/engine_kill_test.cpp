// The engine ends with the shell's process, also when that process is killed outright.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>

#include "integration/engine_test_support.h"

namespace kivo::test {
namespace {

// A process that exists and is not a zombie.
bool process_alive(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(stat)), std::istreambuf_iterator<char>());
  if (text.empty()) return false;
  const auto paren = text.rfind(')');
  return paren != std::string::npos && paren + 2 < text.size() && text[paren + 2] != 'Z';
}

TEST_F(RealEngineTest, KillingTheShellProcessEndsTheEngine) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  const pid_t shell = fork();
  ASSERT_GE(shell, 0);
  if (shell == 0) {
    // The stand-in shell: start the engine, report its id, then wait to be killed.
    close(fds[0]);
    auto launch = engine::start_engine(app);
    const pid_t engine_pid = launch.child ? launch.child->id() : -1;
    (void)!write(fds[1], &engine_pid, sizeof engine_pid);
    for (;;) pause();
  }
  close(fds[1]);
  pid_t engine_pid = -1;
  ASSERT_EQ(read(fds[0], &engine_pid, sizeof engine_pid), static_cast<ssize_t>(sizeof engine_pid));
  close(fds[0]);
  ASSERT_GT(engine_pid, 0);
  const bool listening = engine::wait_for_port(8384, engine::ENGINE_PORT_WAIT);

  kill(shell, SIGKILL);
  int status = 0;
  waitpid(shell, &status, 0);
  ASSERT_TRUE(listening);
  EXPECT_TRUE(eventually([&] { return !process_alive(engine_pid); }, std::chrono::seconds(5)));
  if (process_alive(engine_pid)) kill(engine_pid, SIGKILL);
}

}  // namespace
}  // namespace kivo::test
