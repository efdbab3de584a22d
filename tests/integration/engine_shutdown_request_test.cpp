// The shutdown request on the wire, against listeners of the test on the engine's fixed port.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "engine/engine_port.h"
#include "integration/engine_test_support.h"

namespace kivo::test {
namespace {

using namespace std::chrono_literals;

// A listening socket on 127.0.0.1:8384.
class Listener {
 public:
  explicit Listener(int backlog = 4) {
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(8384);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bound_ = bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && listen(fd_, backlog) == 0;
  }
  ~Listener() { close(fd_); }
  bool bound() const { return bound_; }

  // Accepts one connection and reads it to its end.
  std::string read_one() {
    const int c = accept(fd_, nullptr, nullptr);
    std::string in;
    char buf[512];
    ssize_t n;
    while ((n = recv(c, buf, sizeof buf, 0)) > 0) in.append(buf, static_cast<size_t>(n));
    close(c);
    return in;
  }

 private:
  int fd_ = -1;
  bool bound_ = false;
};

// A connection attempt to 127.0.0.1:8384 that gives up after `limit`; the socket stays open.
int connect_within(std::chrono::milliseconds limit) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(8384);
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, static_cast<int>(limit.count()));
  }
  return fd;
}

double seconds_of(auto f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

TEST(ShutdownRequest, WireBytesAreExactlyTheRequest) {
  EXPECT_EQ(engine::ENGINE_SHUTDOWN_REQUEST,
            "POST /api/v2/app/shutdown HTTP/1.1\r\nHost: 127.0.0.1:8384\r\nContent-Length: 0\r\n"
            "Connection: close\r\n\r\n");
  Listener listener;
  ASSERT_TRUE(listener.bound());
  auto received = std::async(std::launch::async, [&] { return listener.read_one(); });
  engine::request_engine_shutdown();
  ASSERT_EQ(received.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(received.get(), engine::ENGINE_SHUTDOWN_REQUEST);
}

// The engine takes the request only in the shell's session; a value that could end the header line
// is not sent.
TEST(ShutdownRequest, CarriesTheSessionCookie) {
  Listener listener;
  ASSERT_TRUE(listener.bound());
  auto received = std::async(std::launch::async, [&] { return listener.read_one(); });
  engine::request_engine_shutdown("Zm9v/bar+1=");
  ASSERT_EQ(received.wait_for(5s), std::future_status::ready);
  EXPECT_EQ(received.get(),
            "POST /api/v2/app/shutdown HTTP/1.1\r\nHost: 127.0.0.1:8384\r\nContent-Length: 0\r\n"
            "Connection: close\r\nCookie: SID=Zm9v/bar+1=\r\n\r\n");
  EXPECT_EQ(engine::engine_shutdown_request("a\r\nX-Evil: 1"), engine::ENGINE_SHUTDOWN_REQUEST);
  EXPECT_EQ(engine::engine_shutdown_request("a;b=c"), engine::ENGINE_SHUTDOWN_REQUEST);
}

TEST(ShutdownRequest, DoesNotWaitForAListenerThatNeverReadsOrAnswers) {
  // Connections wait in the backlog, never accepted, read or answered, for the whole test.
  Listener listener;
  ASSERT_TRUE(listener.bound());
  EXPECT_LT(seconds_of([] { engine::request_engine_shutdown(); }), 0.5);
}

TEST(ShutdownRequest, GivesUpAtItsConnectionLimitWhenTheListenerTakesNoMoreConnections) {
  // A full accept queue: the system drops further connection attempts, which then hang.
  Listener listener(0);
  ASSERT_TRUE(listener.bound());
  std::vector<int> queued;
  for (int i = 0; i < 2; ++i) queued.push_back(connect_within(300ms));
  const double took = seconds_of([] { engine::request_engine_shutdown(); });
  EXPECT_GE(took, 0.6);
  EXPECT_LT(took, 1.5);
  for (const int fd : queued) close(fd);
}

TEST(ShutdownRequest, GivesUpQuicklyWhenNothingListens) {
  ASSERT_TRUE(eventually(engine_port_free, 10s));
  EXPECT_LT(seconds_of([] { engine::request_engine_shutdown(); }), engine::SHUTDOWN_IO_TIMEOUT.count() / 1000.0);
}

}  // namespace
}  // namespace kivo::test
