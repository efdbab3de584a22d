#include "platform/posix/port_owner_linux.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

#include "platform/net.h"

namespace kivo::platform {
namespace {

// Lines as the kernel writes them (the header, then one socket per line; fields after the inode cut).
constexpr const char* TCP =
    R"(  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode
   0: 0100007F:20C0 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 87676 1 0000
   1: 00000000:20C0 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 11111 1 0000
   2: 0200007F:20C0 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 22222 1 0000
   3: 0100007F:20C0 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 33333 1 0000
   4: 0100007F:1F90 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 44444 1 0000
)";
constexpr const char* TCP6 =
    R"(  sl  local_address                         remote_address                        st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode
   0: 00000000000000000000000000000000:20C0 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 55555 1 0
   1: 0000000000000000FFFF00000100007F:20C0 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 66666 1 0
   2: 00000000000000000000000001000000:20C0 00000000000000000000000000000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 77777 1 0
)";

TEST(PortOwner, ListenersThatAConnectionTo127001Reaches) {
  // 127.0.0.2, an open connection and another port do not count; ::1 is not 127.0.0.1 either.
  EXPECT_EQ(loopback_listener_inodes(TCP, 8384), (std::vector<std::uint64_t>{87676, 11111}));
  EXPECT_EQ(loopback_listener_inodes(TCP6, 8384), (std::vector<std::uint64_t>{55555, 66666}));
  EXPECT_EQ(loopback_listener_inodes(TCP, 8080), (std::vector<std::uint64_t>{44444}));
  EXPECT_TRUE(loopback_listener_inodes("", 8384).empty());
  EXPECT_TRUE(loopback_listener_inodes("header only\n garbage line\n   9: zz", 8384).empty());
}

int listen_on_loopback(std::uint16_t& port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || listen(fd, 4) != 0) return -1;
  socklen_t len = sizeof a;
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
  port = ntohs(a.sin_port);
  return fd;
}

TEST(PortOwner, TheListeningProcessOwnsItsPortAndNobodyElse) {
  std::uint16_t port = 0;
  const int fd = listen_on_loopback(port);
  ASSERT_GE(fd, 0);
  // A child that holds nothing, once it has closed its copy of the socket.
  int closed[2];
  ASSERT_EQ(pipe(closed), 0);
  const pid_t idle = fork();
  ASSERT_GE(idle, 0);
  if (idle == 0) {
    close(fd);
    (void)!write(closed[1], "x", 1);
    pause();
    _exit(0);
  }
  char c = 0;
  ASSERT_EQ(read(closed[0], &c, 1), 1);
  close(closed[0]);
  close(closed[1]);
  EXPECT_TRUE(loopback_port_owned_by(getpid(), port));
  EXPECT_FALSE(loopback_port_owned_by(idle, port));
  close(fd);
  EXPECT_FALSE(loopback_port_owned_by(getpid(), port)) << "nobody listens";
  EXPECT_FALSE(loopback_port_owned_by(-1, port));
  kill(idle, SIGKILL);
  waitpid(idle, nullptr, 0);
}

TEST(PortOwner, AListenerInAChildOfTheProcessCounts) {
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t middle = fork();
  ASSERT_GE(middle, 0);
  if (middle == 0) {
    // A stand-in for a starter process whose child is the one that listens.
    setpgid(0, 0);
    if (fork() == 0) {
      std::uint16_t port = 0;
      const int fd = listen_on_loopback(port);
      (void)!write(ready[1], &port, sizeof port);
      pause();
      (void)fd;
      _exit(0);
    }
    pause();
    _exit(0);
  }
  setpgid(middle, middle);
  std::uint16_t port = 0;
  ASSERT_EQ(read(ready[0], &port, sizeof port), static_cast<ssize_t>(sizeof port));
  EXPECT_TRUE(loopback_port_owned_by(middle, port));
  kill(-middle, SIGKILL);
  kill(middle, SIGKILL);
  waitpid(middle, nullptr, 0);
}

// Processes come and go while the check reads their files (second starts, a quit's helpers): the
// stat file of one that ends between its open and its read fails that read, and the check goes on.
TEST(PortOwner, AProcFileWhoseProcessEndedAfterTheOpenReadsAsEmpty) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    pause();
    _exit(0);
  }
  const int fd = open(("/proc/" + std::to_string(child) + "/stat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
  EXPECT_EQ(read_to_end(fd), "");
  close(fd);
  const int self = open("/proc/self/stat", O_RDONLY | O_CLOEXEC);
  EXPECT_NE(read_to_end(self).find(std::to_string(getpid()) + " ("), std::string::npos);
  close(self);
}

}  // namespace
}  // namespace kivo::platform
