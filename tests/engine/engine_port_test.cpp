/*
 * Tests engine_port_from_url, which reads a URL's port or falls back to 8384, and wait_for_port,
 * which keeps trying a loopback port until it connects or its time limit passes.
 */
#include "engine/engine_port.h"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kivo::engine {
namespace {

using namespace std::chrono_literals;

// Per the cases: an optional single plus, then decimal digits up to 65535, leading zeros allowed
// and 0 valid; blanks, other signs, letters or an empty port give 8384, and a bare number is
// itself the port.
TEST(EnginePortFromUrl, Cases) {
  const struct {
    const char* url;
    std::uint16_t port;
  } cases[] = {
      {"http://127.0.0.1:8384", 8384},
      {"http://127.0.0.1:8080", 8080},
      {"http://127.0.0.1:8080///", 8080},
      {"http://nas:9000/qbt/ui", 9000},
      {"http://nas:9000/", 9000},
      {"http://nas", 8384},
      {"http://nas/", 8384},
      {"", 8384},
      {"nas:+81", 81},
      {"nas:0081", 81},
      {"nas:65535", 65535},
      {"nas:65536", 8384},
      {"nas:99999999999999999999", 8384},
      {"nas:0", 0},
      {"nas:", 8384},
      {"nas:+", 8384},
      {"nas:++1", 8384},
      {"nas:-1", 8384},
      {"nas: 81", 8384},
      {"nas:81 ", 8384},
      {"nas:8a", 8384},
      {"http://[::1]:7000", 7000},
      {"8085", 8085},
  };
  for (const auto& c : cases) EXPECT_EQ(engine_port_from_url(c.url), c.port) << '"' << c.url << '"';
}

TEST(WaitForPort, ConnectsToALoopbackListener) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  ASSERT_EQ(listen(fd, 4), 0);
  socklen_t len = sizeof addr;
  // Port 0 in bind let the kernel choose; getsockname reads the chosen port back into addr.
  getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
  EXPECT_TRUE(wait_for_port(ntohs(addr.sin_port), 5s));
  close(fd);
}

TEST(WaitForPort, PortZeroNeverAnswersAndTheWaitEndsAtTheLimit) {
  const auto t0 = std::chrono::steady_clock::now();
  EXPECT_FALSE(wait_for_port(0, 200ms));
  EXPECT_GE(std::chrono::steady_clock::now() - t0, 200ms);
  EXPECT_FALSE(wait_for_port(0, 0ms));
}

}  // namespace
}  // namespace kivo::engine
