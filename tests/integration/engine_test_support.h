#pragma once
// A fixture that runs the real engine from the build folder in a private data folder.
#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "engine/engine_launch.h"
#include "engine/engine_port.h"
#include "engine/engine_session.h"
#include "integration/engine_http.h"
#include "platform/net.h"
#include "support/test_env.h"

#include <nlohmann/json.hpp>

namespace kivo::test {

inline constexpr const char* ENGINE_URL = "http://127.0.0.1:8384";

// True when nothing accepts connections on 127.0.0.1:8384.
inline bool engine_port_free() { return !platform::tcp_connect("127.0.0.1", 8384).ok(); }

class RealEngineTest : public EngineHostTest {
 protected:
  void SetUp() override {
    EngineHostTest::SetUp();
    app.exe_path = fs::path(KIVO_BUILD_DIR) / "kivo";
    app.resource_dir = fs::path(KIVO_BUILD_DIR);
    ASSERT_TRUE(eventually(engine_port_free, std::chrono::seconds(10))) << "port 8384 is in use";
  }

  void TearDown() override {
    for (auto* launch : {&first, &second}) {
      if (launch->child && !launch->child->try_wait()) {
        (void)launch->child->terminate();
        launch->child->wait();
      }
    }
    EXPECT_TRUE(eventually(engine_port_free, std::chrono::seconds(10)));
  }

  // Starts the engine, waits for its port and signs in with its login, as the shell does.
  void start(engine::EngineLaunch& launch) {
    launch = engine::start_engine(app);
    ASSERT_EQ(launch.base_url, engine::ENGINE_BASE_URL);
    ASSERT_TRUE(launch.child.has_value());
    ASSERT_TRUE(launch.credential.has_value());
    ASSERT_TRUE(engine::wait_for_port(engine::engine_port_from_url(launch.base_url), engine::ENGINE_PORT_WAIT));
    auto signed_in = engine::sign_in_to_engine(launch.base_url, *launch.credential);
    ASSERT_TRUE(signed_in) << signed_in.error();
    session = *signed_in;
  }

  // Asks the engine to quit and waits up to 8 s, polling every 100 ms, as the exit sequence does.
  bool shut_down(engine::EngineLaunch& launch) {
    engine::request_engine_shutdown(session);
    return eventually([&] { return launch.child->try_wait().has_value(); }, std::chrono::seconds(8));
  }

 public:
  // Web API calls (path below the engine's address) in the session of the last start.
  HttpReply api_get(const std::string& path, std::vector<std::string> headers = {}) const {
    headers.push_back(cookie_header());
    return http_get(std::string(ENGINE_URL) + path, headers);
  }
  HttpReply api_post(const std::string& path, const std::vector<std::pair<std::string, std::string>>& fields,
                     const std::vector<std::pair<std::string, std::filesystem::path>>& files = {}) const {
    return http_request(std::string(ENGINE_URL) + path, {cookie_header()}, &fields, files);
  }
  std::string cookie_header() const { return std::string("Cookie: ") + engine::ENGINE_SESSION_COOKIE + "=" + session; }

  std::string session;

 protected:
  fs::path profile() const { return data_root() / "engine-profile"; }

  engine::EngineLaunch first;
  engine::EngineLaunch second;
};

}  // namespace kivo::test
