/*
 * Tests of spawn_process and the handles it returns on Linux, checked through real children, the
 * shell, Python and /proc. The tests cover exit codes, termination, start errors and what a child
 * inherits. Further tests start a child with own_process_tree, kill its parent outright and check
 * that the whole tree ends, then check that the child still shares this user's files and loopback
 * network. The EndChildren tests hand named children to end_children and check the grace it waits
 * and that each named child is reaped.
 */
#include "platform/process.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <grp.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <set>
#include <thread>

#include "support/process_tree.h"
#include "support/test_env.h"

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;

TEST(Process, ExitCodeAndWaiting) {
  auto p = spawn_process("/bin/sh", {"-c", "exit 3"});
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_EQ(p->wait(), 3);
  // After wait has collected the exit code, try_wait is expected to report the same code again
  // instead of nothing.
  EXPECT_EQ(p->try_wait(), 3);
}

TEST(Process, TerminateEndsARunningChild) {
  auto p = spawn_process("/bin/sleep", {"30"}, {.kill_with_parent = true});
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_FALSE(p->try_wait().has_value());
  EXPECT_TRUE(p->terminate().ok());
  // A child ended by a signal reports 128 plus the signal number; 137 means terminate ended it
  // with SIGKILL, which is 9.
  EXPECT_EQ(p->wait(), 128 + 9);
}

TEST(Process, ProgramThatCannotRunIsAnError) {
  test::TempDir tmp;
  auto missing = spawn_process(tmp / "absent", {});
  ASSERT_FALSE(missing.ok());
  // The error text is the system's message for the failed exec, here for ENOENT.
  EXPECT_EQ(missing.error(), "No such file or directory");
  test::write_text(tmp / "text", "hello");
  // The file is readable but has no execute bit, so exec fails with EACCES.
  std::filesystem::permissions(tmp / "text", std::filesystem::perms::owner_read);
  auto denied = spawn_process(tmp / "text", {});
  ASSERT_FALSE(denied.ok());
  EXPECT_EQ(denied.error(), "Permission denied");
}

TEST(Process, ChildKeepsFolderAndEnvironmentButNoOtherDescriptors) {
  test::TempDir tmp;
  const auto out = tmp / "out";
  setenv("KIVO_PROCESS_TEST", "inherited", 1);
  // Opened before the spawn so that a leaked descriptor would raise the child's count above 4.
  std::FILE* held = std::fopen((tmp / "held").c_str(), "w");  // an open descriptor of this process
  ASSERT_NE(held, nullptr);
  auto p = spawn_process(
      "/bin/sh", {"-c", "{ pwd; echo \"$KIVO_PROCESS_TEST\"; ls /proc/self/fd | wc -l; } > '" + out.string() + "'"});
  ASSERT_TRUE(p.ok());
  EXPECT_EQ(p->wait(), 0);
  std::fclose(held);
  // The listing sees stdin, stdout (redirected), stderr and its own directory handle.
  EXPECT_EQ(test::read_text(out), std::filesystem::current_path().string() + "\ninherited\n4\n");
}

using testing::process_tree;
const auto alive = testing::process_alive;

// Polls every 20 ms until done holds; it gives false once the limit has passed without done
// turning true.
bool eventually(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
  return true;
}

// A stand-in for Kivo, killed outright while its child's own children run: none of them outlives it.
// Also as a user without privileges, who gets the PID namespace inside a user namespace.
TEST(Process, KillingTheParentEndsEveryProcessOfTheChildsTree) {
  for (const bool unprivileged : {false, true}) {
    SCOPED_TRACE(unprivileged ? "unprivileged user" : "this user");
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t parent = fork();
    ASSERT_GE(parent, 0);
    if (parent == 0) {
      close(fds[0]);
      // If dropping to the unprivileged account fails, the fork exits without writing, and the
      // read below then sees end of file and fails.
      if (unprivileged &&
          (setgroups(0, nullptr) != 0 || setresgid(65534, 65534, 65534) != 0 || setresuid(65534, 65534, 65534) != 0))
        _exit(2);
      // As a process started by that user: the change of user above made this one undumpable.
      if (unprivileged) prctl(PR_SET_DUMPABLE, 1);
      auto child = spawn_process("/bin/sh", {"-c", "sleep 300 & sleep 300 & wait"},
                                 {.kill_with_parent = true, .own_process_tree = true});
      // The child's id and whether it owns its tree go out in one write, so the parent reads both
      // at once; -1 marks a failed spawn.
      const pid_t report[2] = {child ? child->id() : -1, child && child->owns_tree() ? 1 : 0};
      (void)!write(fds[1], report, sizeof report);
      // The fork stays alive until the SIGKILL below, so its death is the only thing that can end
      // the child's tree.
      for (;;) pause();
    }
    close(fds[1]);
    pid_t report[2] = {-1, 0};
    ASSERT_EQ(read(fds[0], report, sizeof report), static_cast<ssize_t>(sizeof report));
    close(fds[0]);
    const pid_t child = report[0];
    ASSERT_GT(child, 0);
    EXPECT_EQ(report[1], 1) << "the child runs in a namespace of its own";
    std::set<pid_t> tree;
    // The assignment inside the lambda keeps the last snapshot, which the loop below checks after
    // the parent is killed.
    EXPECT_TRUE(eventually([&] { return (tree = process_tree(child)).size() == 3; })) << "sh and its two sleeps";

    // SIGKILL gives the parent no chance to clean up, so only kill_with_parent and the namespace
    // can end the tree.
    kill(parent, SIGKILL);
    waitpid(parent, nullptr, 0);
    for (pid_t p : tree) {
      EXPECT_TRUE(eventually([&] { return !alive(p); })) << "process " << p << " outlived its tree's parent";
      // Kills any survivor so a failed case leaves no sleeps behind.
      if (alive(p)) kill(p, SIGKILL);
    }
  }
}

// In its namespace the child still reads and writes this user's files and reaches loopback servers.
TEST(Process, AChildWithItsOwnTreeSeesTheSameFilesAndNetwork) {
  test::TempDir tmp;
  test::write_text(tmp / "in", "from the parent");
  const int server = socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(server, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof addr;
  // sin_port is still zero, so the kernel picks a free port, which getsockname reads back.
  ASSERT_EQ(bind(server, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(server, 1), 0);
  ASSERT_EQ(getsockname(server, reinterpret_cast<sockaddr*>(&addr), &len), 0);
  const std::string script =
      "import socket, sys\n"
      "data = open(sys.argv[1]).read()\n"
      "open(sys.argv[2], 'w').write(data + ' ' + "
      "open('/proc/self/status').read().split('NSpid:')[1].split('\\n')[0].strip())\n"
      "socket.create_connection(('127.0.0.1', int(sys.argv[3]))).sendall(b'hello')\n";
  auto p =
      spawn_process("/usr/bin/python3",
                    {"-c", script, (tmp / "in").string(), (tmp / "out").string(), std::to_string(ntohs(addr.sin_port))},
                    {.kill_with_parent = true, .own_process_tree = true});
  ASSERT_TRUE(p.ok()) << p.error();
  EXPECT_TRUE(p->owns_tree());
  const int conn = accept(server, nullptr, nullptr);
  ASSERT_GE(conn, 0);
  char buf[8] = {};
  // MSG_WAITALL waits for the full 8 bytes or the connection's end; the child closes after sending
  // 5, so 5 are received, and the zeroed buffer keeps the string terminated.
  EXPECT_EQ(recv(conn, buf, sizeof buf, MSG_WAITALL), 5);
  EXPECT_STREQ(buf, "hello");
  close(conn);
  close(server);
  EXPECT_EQ(p->wait(), 0);
  // Its own PID namespace: the status lists the PID here and the PID inside.
  const std::string out = test::read_text(tmp / "out");
  // NSpid lists the process's id in each namespace from the outermost, so the first field must be
  // the id seen here, followed by a tab.
  EXPECT_TRUE(out.starts_with("from the parent " + std::to_string(p->id()) + "\t")) << out;
}

}  // namespace
}  // namespace kivo::platform

namespace kivo::platform {
namespace {

using namespace std::chrono_literals;

// kill with signal 0 fails with ESRCH only once the process is gone entirely; an unreaped zombie
// still answers.
bool reaped(int pid) { return ::kill(pid, 0) != 0 && errno == ESRCH; }

// The children named are ended and reaped: one that ends by itself within the grace, a running one
// and a stopped one (which no request to end would reach) after it; a child not named runs on.
TEST(EndChildren, EndsAndReapsTheChildrenNamedAStoppedOneToo) {
  auto quick = spawn_process("/bin/sh", {"-c", "sleep 0.2"});
  auto running = spawn_process("/bin/sleep", {"60"});
  auto stopped = spawn_process("/bin/sleep", {"60"});
  auto other = spawn_process("/bin/sleep", {"60"});
  ASSERT_TRUE(quick.ok() && running.ok() && stopped.ok() && other.ok());
  ASSERT_EQ(::kill(stopped->id(), SIGSTOP), 0);

  std::set<int> listed;
  for (const auto& child : child_processes())
    if (child.name == "sleep" || child.name == "sh") listed.insert(child.pid);
  EXPECT_TRUE(listed.count(quick->id()) && listed.count(running->id()) && listed.count(stopped->id()) &&
              listed.count(other->id()));

  const auto start = std::chrono::steady_clock::now();
  end_children({quick->id(), running->id(), stopped->id()}, 2s);
  const auto took = std::chrono::steady_clock::now() - start;
  // The grace is 2 s and the running and stopped children outlast it, so nearly all of it must
  // pass; 100 ms of slack allows for clock steps.
  EXPECT_GE(took, 1900ms) << "the running ones were given their grace";
  EXPECT_LT(took, 10s);
  EXPECT_TRUE(reaped(quick->id()));
  EXPECT_TRUE(reaped(running->id()));
  EXPECT_TRUE(reaped(stopped->id()));
  // The child not named must still be running.
  EXPECT_FALSE(other->try_wait().has_value());
  (void)other->terminate();
  (void)other->wait();
  // Once reaped, a named child no longer appears among the child processes.
  for (const auto& child : child_processes()) EXPECT_NE(child.pid, running->id());
}

TEST(EndChildren, ReturnsAtOnceWhenTheyHaveAllEnded) {
  auto quick = spawn_process("/bin/sh", {"-c", "exit 0"});
  ASSERT_TRUE(quick.ok());
  const auto start = std::chrono::steady_clock::now();
  // The only child has already exited, so end_children must return long before the 20 s grace.
  end_children({quick->id()}, 20s);
  EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
  EXPECT_TRUE(reaped(quick->id()));
}

}  // namespace
}  // namespace kivo::platform
