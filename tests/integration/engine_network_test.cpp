// The engine's Web UI is for this machine's shell: reachable on loopback only, under its own address.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>

#include <fstream>
#include <sstream>

#include "integration/engine_test_support.h"

namespace kivo::test {
namespace {

// The local addresses of every listening socket on port 8384, as /proc/net shows them (hex).
std::vector<std::string> listeners_on_8384() {
  std::vector<std::string> out;
  for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
    std::ifstream in(table);
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) {
      std::istringstream fields(line);
      std::string slot, local, remote, state;
      fields >> slot >> local >> remote >> state;
      if (state == "0A" && local.ends_with(":20C0")) out.push_back(local);
    }
  }
  return out;
}

// Every IPv4 address of this machine outside 127.0.0.0/8.
std::vector<std::string> outside_addresses() {
  std::vector<std::string> out;
  ifaddrs* list = nullptr;
  if (getifaddrs(&list) != 0) return out;
  for (ifaddrs* a = list; a; a = a->ifa_next) {
    if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
    const auto* in = reinterpret_cast<const sockaddr_in*>(a->ifa_addr);
    if ((ntohl(in->sin_addr.s_addr) >> 24) == 127) continue;
    char text[INET_ADDRSTRLEN];
    inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    out.push_back(text);
  }
  freeifaddrs(list);
  return out;
}

TEST_F(RealEngineTest, WebUiListensOnLoopbackAddressOnly) {
  start(first);
  EXPECT_EQ(listeners_on_8384(), std::vector<std::string>{"0100007F:20C0"});
  EXPECT_FALSE(platform::tcp_connect("127.0.0.2", 8384).ok());
  for (const auto& address : outside_addresses()) {
    EXPECT_FALSE(platform::tcp_connect(address, 8384).ok()) << address;
  }
  EXPECT_TRUE(shut_down(first));
}

TEST_F(RealEngineTest, RequestsForOtherHostNamesAreRefused) {
  start(first);
  const std::string url = std::string(ENGINE_URL) + "/api/v2/app/version";
  EXPECT_EQ(http_get(url, {"Host: 127.0.0.1:8384", cookie_header()}).status, 200);
  // The engine matches names anywhere in the Host header, so no name is admitted at all.
  for (const char* host : {"Host: attacker.example:8384", "Host: attacker.example",
                           "Host: localhost.attacker.example:8384", "Host: localhost:8384"}) {
    const auto reply = http_get(url, {host, cookie_header()});
    EXPECT_NE(reply.status, 200) << host;
    EXPECT_EQ(reply.body.find("v4."), std::string::npos) << host;
  }
  EXPECT_TRUE(shut_down(first));
}

}  // namespace
}  // namespace kivo::test
