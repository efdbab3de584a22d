#include "platform/window_state.h"

#include <gtest/gtest.h>

#include <fstream>

#include "support/fake_platform.h"

namespace {

namespace fs = std::filesystem;
using kivo::platform::WindowGeometry;
using kivo::platform::WindowStateConfig;
using kivo::platform::WindowStateStore;

struct WindowStateTest : ::testing::Test {
  void SetUp() override {
    dir = fs::temp_directory_path() / ("kivo-window-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    kivo::platform::Builder b;
    app = kivo::testing::FakeApp::from(std::move(b));
  }
  void TearDown() override { fs::remove_all(dir); }
  std::shared_ptr<kivo::testing::FakeWindow> window(const std::string& label) {
    kivo::platform::WindowConfig c;
    c.label = label;
    c.url = "about:blank";
    c.inner_size = {1240, 780};
    c.visible = false;
    return app->window(std::string(app->create_window(c).value()->label()));
  }
  fs::path file() const { return dir / ".window-state.json"; }
  fs::path dir;
  std::unique_ptr<kivo::testing::FakeApp> app;
};

TEST_F(WindowStateTest, AMaximizedWindowOpensMaximizedAtItsLastPlace) {
  {
    WindowStateStore store({}, file());
    auto w = window("main");
    w->set_geometry({40, 50, 1000, 700, true, true, false, false});
    ASSERT_TRUE(store.record(*w));
    ASSERT_TRUE(store.save());
  }
  auto app2 = kivo::testing::FakeApp::from(kivo::platform::Builder{});
  app = std::move(app2);
  auto w = window("main");
  WindowStateStore store({}, file());
  const unsigned flags = kivo::platform::STATE_SIZE | kivo::platform::STATE_POSITION | kivo::platform::STATE_MAXIMIZED;
  ASSERT_TRUE(store.restore_state(*w, flags));
  const auto g = w->geometry().value();
  EXPECT_EQ(g.x, 40);
  EXPECT_EQ(g.y, 50);
  EXPECT_EQ(g.width, 1000);
  EXPECT_EQ(g.height, 700);
  EXPECT_TRUE(g.maximized);
  // Only the requested parts: the stored hidden-and-undecorated state is not applied.
  EXPECT_FALSE(w->visible());
  EXPECT_TRUE(g.decorated);
}

TEST_F(WindowStateTest, UnknownWindowsAndBadFilesRestoreNothing) {
  auto w = window("main");
  for (const char* text : {"", "{", "[1,2]", R"({"main": 5})"}) {
    fs::create_directories(dir);
    std::ofstream(file()) << text;
    WindowStateStore store({}, file());
    ASSERT_TRUE(store.restore_state(*w, kivo::platform::STATE_ALL));
    EXPECT_EQ(w->geometry().value().width, 1240) << text;
  }
  WindowStateStore store({}, file());
  auto other = window("other");
  ASSERT_TRUE(store.record(*other));
  ASSERT_TRUE(store.save());
  WindowStateStore reread({}, file());
  w->clear_records();
  ASSERT_TRUE(reread.restore_state(*w, kivo::platform::STATE_ALL));
  EXPECT_TRUE(w->calls().empty());
}

// A member of the wrong type reads as absent; the other members still count.
TEST_F(WindowStateTest, MistypedMembersReadAsAbsent) {
  fs::create_directories(dir);
  std::ofstream(file()) << R"({"main":{"x":"10","y":20,"width":900.5,"height":600,"maximized":"yes","visible":1}})";
  auto w = window("main");
  WindowStateStore store({}, file());
  ASSERT_TRUE(store.restore_state(*w, kivo::platform::STATE_ALL));
  const auto g = w->geometry().value();
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 20);
  EXPECT_EQ(g.width, 1240) << "no usable width: the size is not restored";
  EXPECT_FALSE(g.maximized);
  std::ofstream(file()) << R"({"main":{"x":1e30,"y":-99999999999,"width":800,"height":500}})";
  WindowStateStore huge({}, file());
  ASSERT_TRUE(huge.restore_state(*w, kivo::platform::STATE_SIZE | kivo::platform::STATE_POSITION));
  EXPECT_EQ(w->geometry().value().x, 0);
  EXPECT_EQ(w->geometry().value().width, 800);
}

TEST_F(WindowStateTest, AFileThatDidNotReadIsKeptBesideWhenStateIsSaved) {
  fs::create_directories(dir);
  std::ofstream(file()) << "{\"main\": {\"x\": 1";
  WindowStateStore store({}, file());
  auto w = window("main");
  ASSERT_TRUE(store.record(*w));
  ASSERT_TRUE(store.save());
  std::ifstream kept(dir / ".window-state.json.unreadable");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"main\": {\"x\": 1");
  WindowStateStore reread({}, file());
  w->set_geometry({});
  ASSERT_TRUE(reread.restore_state(*w, kivo::platform::STATE_SIZE));
  EXPECT_EQ(w->geometry().value().width, 1240);
}

TEST_F(WindowStateTest, DeniedWindowsAreNeitherStoredNorRestored) {
  WindowStateConfig config;
  config.denylist = {"main"};
  WindowStateStore store(config, file());
  auto w = window("main");
  w->set_geometry({1, 2, 300, 200, false, true, true, false});
  ASSERT_TRUE(store.record(*w));
  ASSERT_TRUE(store.save());
  std::ifstream in(file());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_EQ(text, "{}");
}

}  // namespace
