// The engine ends with the shell's process, also when that process is killed outright.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <vector>

#include "integration/engine_test_support.h"
#include "support/process_tree.h"

namespace kivo::test {
namespace {

using testing::process_alive;

// An exited or unreadable process yields an empty string, which matches no name it is compared
// against.
std::string command_name(pid_t pid) {
  std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

struct StandIn {
  pid_t shell = -1;
  pid_t engine = -1;
  std::string session;  // the engine's session cookie, signed in by the stand-in
};

// Starts the engine in a stand-in shell process of its own, which signs in as the shell does.
StandIn start_engine_in_stand_in(const engine::AppLocation& app) {
  int fds[2];
  if (pipe(fds) != 0) return {};
  const pid_t shell = fork();
  if (shell == 0) {
    // The stand-in shell: start the engine, report its id and session, then wait to be killed.
    close(fds[0]);
    auto launch = engine::start_engine(app);
    const pid_t engine_pid = launch.child ? launch.child->id() : -1;
    std::string session;
    if (launch.credential && engine::wait_for_port(8384, engine::ENGINE_PORT_WAIT)) {
      auto signed_in = engine::sign_in_to_engine(launch.base_url, *launch.credential);
      if (signed_in) session = *signed_in;
    }
    (void)!write(fds[1], &engine_pid, sizeof engine_pid);
    (void)!write(fds[1], session.data(), session.size());
    close(fds[1]);
    for (;;) pause();
  }
  // The parent must close its copy of the write end, or the read loop below would never reach end
  // of file.
  close(fds[1]);
  StandIn stand_in{shell, -1, {}};
  if (read(fds[0], &stand_in.engine, sizeof stand_in.engine) != static_cast<ssize_t>(sizeof stand_in.engine))
    stand_in.engine = -1;
  char buffer[256];
  for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;) stand_in.session.append(buffer, n);
  close(fds[0]);
  return stand_in;
}

TEST_F(RealEngineTest, KillingTheShellProcessEndsTheEngine) {
  const auto [shell, engine_pid, session] = start_engine_in_stand_in(app);
  ASSERT_GT(shell, 0);
  ASSERT_GT(engine_pid, 0);
  const bool listening = engine::wait_for_port(8384, engine::ENGINE_PORT_WAIT);

  kill(shell, SIGKILL);
  int status = 0;
  waitpid(shell, &status, 0);
  ASSERT_TRUE(listening);
  EXPECT_TRUE(eventually([&] { return !process_alive(engine_pid); }, std::chrono::seconds(5)));
  // An engine that outlived the shell is killed so that it does not hold port 8384 for later
  // tests.
  if (process_alive(engine_pid)) kill(engine_pid, SIGKILL);
}

// A search plugin that starts a process of its own and then takes its time.
constexpr const char* SLOW_PLUGIN = R"(#VERSION: 1.0
#AUTHORS: Kivo tests
import subprocess, time
class slowsearch(object):
    url = 'http://127.0.0.1'
    name = 'Slow search'
    supported_categories = {'all': ''}
    def search(self, what, cat='all'):
        subprocess.Popen(['sleep', '300'])
        time.sleep(300)
)";

TEST_F(RealEngineTest, KillingTheShellProcessEndsTheEnginesSearchPlugins) {
  const fs::path engines = profile() / "qBittorrent" / "data" / "nova3" / "engines";
  fs::create_directories(engines);
  write_text(engines / "slowsearch.py", SLOW_PLUGIN);
  const auto [shell, engine_pid, session] = start_engine_in_stand_in(app);
  ASSERT_GT(shell, 0);
  ASSERT_GT(engine_pid, 0);
  ASSERT_TRUE(engine::wait_for_port(8384, engine::ENGINE_PORT_WAIT));

  const std::vector<std::pair<std::string, std::string>> fields{
      {"pattern", "kivo"}, {"plugins", "all"}, {"category", "all"}};
  const auto started =
      http_request(std::string(ENGINE_URL) + "/api/v2/search/start",
                   {std::string("Cookie: ") + engine::ENGINE_SESSION_COOKIE + "=" + session}, &fields, {});
  EXPECT_EQ(started.status, 200) << started.body;
  std::set<pid_t> tree;
  // tree keeps the last snapshot taken, and the checks after the kill go through that snapshot.
  const bool plugin_running = eventually(
      [&] {
        tree = testing::process_tree(engine_pid);
        for (pid_t p : tree)
          if (command_name(p) == "sleep") return true;
        return false;
      },
      std::chrono::seconds(30));

  kill(shell, SIGKILL);
  waitpid(shell, nullptr, 0);
  ASSERT_TRUE(plugin_running) << "the plugin's process never started";
  EXPECT_GE(tree.size(), 3u) << "the engine, the plugin's interpreter and its sleep";
  // Each process in the snapshot has 5 s to end on its own. A survivor is killed so that it does
  // not outlast the test.
  for (pid_t p : tree) {
    EXPECT_TRUE(eventually([&] { return !process_alive(p); }, std::chrono::seconds(5)))
        << command_name(p) << " (" << p << ") outlived the shell";
    if (process_alive(p)) kill(p, SIGKILL);
  }
}

}  // namespace
}  // namespace kivo::test
