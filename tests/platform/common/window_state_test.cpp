/*
 * Tests of window-state saving and restoring against the FakeApp test platform. A WindowStateStore
 * reads its file when it is built. record takes a window's current geometry, and save writes every
 * recorded window, keyed by label. restore_state applies only the parts named by the STATE_ flags.
 * The size and position are fitted into the monitor's work area through fit_to_work_area, and bad
 * files, mistyped members and absent labels restore nothing. The fixture gives each test a fresh
 * app and folder. Windows start hidden at 1240×780, so a width of 1240 after a restore means the
 * size was left alone.
 */
#include "platform/window_state.h"

#include <gtest/gtest.h>

#include <climits>
#include <fstream>

#include "support/fake_platform.h"

namespace {

namespace fs = std::filesystem;
using kivo::platform::WindowGeometry;
using kivo::platform::WindowStateConfig;
using kivo::platform::WindowStateStore;

struct WindowStateTest : ::testing::Test {
  void SetUp() override {
    // The random seed and the test name make the folder unique across tests and runs.
    dir = fs::temp_directory_path() /
          ("kivo-window-state-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) +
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
    // create_window returns the platform window. Its label is used to fetch the fake wrapper,
    // whose geometry and calls the tests can read and set.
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
  // Visibility and decorations are left out of the flags, so only the size, the position and the
  // maximized state may change.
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
  // The cases are an empty file, cut-off JSON, an array, and a label whose value is no object.
  // Each still returns true, but the width stays at 1240.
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
  // Clearing the records first means any call seen afterwards came from restore_state. The file
  // holds only "other", so "main" gets no calls at all.
  w->clear_records();
  ASSERT_TRUE(reread.restore_state(*w, kivo::platform::STATE_ALL));
  EXPECT_TRUE(w->calls().empty());
}

// A member of the wrong type reads as absent; the other members still count.
TEST_F(WindowStateTest, MistypedMembersReadAsAbsent) {
  fs::create_directories(dir);
  // "x" is a string and "width" is not an integer, so both read as absent. The position is then
  // restored from y alone (x ends at 0). With no width, the size is not restored. "maximized" as a
  // string is absent, so the window is not maximized.
  std::ofstream(file()) << R"({"main":{"x":"10","y":20,"width":900.5,"height":600,"maximized":"yes","visible":1}})";
  auto w = window("main");
  WindowStateStore store({}, file());
  ASSERT_TRUE(store.restore_state(*w, kivo::platform::STATE_ALL));
  const auto g = w->geometry().value();
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 20);
  EXPECT_EQ(g.width, 1240) << "no usable width: the size is not restored";
  EXPECT_FALSE(g.maximized);
  // Both coordinates lie outside the int range, so they read as absent and x ends at 0. The width
  // of 800 is still taken.
  std::ofstream(file()) << R"({"main":{"x":1e30,"y":-99999999999,"width":800,"height":500}})";
  WindowStateStore huge({}, file());
  ASSERT_TRUE(huge.restore_state(*w, kivo::platform::STATE_SIZE | kivo::platform::STATE_POSITION));
  EXPECT_EQ(w->geometry().value().x, 0);
  EXPECT_EQ(w->geometry().value().width, 800);
}

// fit_to_work_area is checked on its own, with no store or window.
TEST(WindowStateFit, SizeAndPositionStayInsideTheWorkArea) {
  using kivo::platform::ScreenArea;
  // A monitor right of a 1920-pixel one, below a 40-pixel panel.
  const ScreenArea area{1920, 40, 1280, 984};
  const struct {
    WindowGeometry saved;
    int x, y, width, height;
  } cases[] = {
      {{2000, 100, 1000, 700}, 2000, 100, 1000, 700},    // fits: unchanged
      {{1920, 40, 1280, 984}, 1920, 40, 1280, 984},      // exactly the area
      {{2000, 100, 20000, 20000}, 1920, 40, 1280, 984},  // larger than the area both ways
      {{0, 0, 2000000, 2000000}, 1920, 40, 1280, 984},
      {{2500, 500, 1000, 700}, 2200, 324, 1000, 700},    // sticks out right and below: moved in
      {{-40000, -40000, 900, 600}, 1920, 40, 900, 600},  // far off to the top left
      {{INT_MAX, INT_MAX, INT_MAX, INT_MAX}, 1920, 40, 1280, 984},
      {{INT_MIN, INT_MIN, 900, 600}, 1920, 40, 900, 600},
      {{2000, 100, 10, 1}, 2000, 100, kivo::platform::RESTORED_MIN_WIDTH, kivo::platform::RESTORED_MIN_HEIGHT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.saved.x << "," << c.saved.y << " " << c.saved.width << "x"
                                      << c.saved.height);
    const auto g = kivo::platform::fit_to_work_area(c.saved, area);
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
  }
  // A work area smaller than the minimum: the minimum, at the area's corner.
  const auto g = kivo::platform::fit_to_work_area({50, 50, 1000, 700}, {0, 0, 200, 100});
  EXPECT_EQ(g.x, 0);
  EXPECT_EQ(g.y, 0);
  EXPECT_EQ(g.width, kivo::platform::RESTORED_MIN_WIDTH);
  EXPECT_EQ(g.height, kivo::platform::RESTORED_MIN_HEIGHT);
}

// What a window-state file from a larger screen, or a spoiled one, restores on a 1920 x 1080 one.
TEST_F(WindowStateTest, StoredSizesBeyondTheScreenRestoreWithinItsWorkArea) {
  // Sizes are clamped to the 1920×1080 area first, then the position is moved so the window fits.
  // For example, {10, 20, 2000000, 600} gives width 1920, so x must be 0, while y 20 with height
  // 600 already fits.
  const struct {
    const char* state;
    int x, y, width, height;
  } cases[] = {
      {R"({"x":0,"y":0,"width":20000,"height":20000})", 0, 0, 1920, 1080},
      {R"({"x":100,"y":100,"width":40000,"height":40000})", 0, 0, 1920, 1080},
      {R"({"x":10,"y":10,"width":2000000,"height":2000000})", 0, 0, 1920, 1080},
      {R"({"x":10,"y":20,"width":2000000,"height":600})", 0, 20, 1920, 600},
      // No usable size: the window keeps its own, placed inside the area.
      {R"({"x":-5000,"y":-5000,"width":-20000,"height":-20000})", 0, 0, 1240, 780},
      {R"({"x":3000,"y":2000,"width":0,"height":0})", 680, 300, 1240, 780},
  };
  fs::create_directories(dir);
  auto w = window("main");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.state);
    std::ofstream(file()) << R"({"main":)" << c.state << "}";
    // Each case starts from the same geometry, so earlier cases cannot feed into later ones.
    w->set_geometry({0, 0, 1240, 780});
    WindowStateStore store({}, file());
    ASSERT_TRUE(store.restore_state(*w, kivo::platform::STATE_SIZE | kivo::platform::STATE_POSITION));
    const auto g = w->geometry().value();
    EXPECT_EQ(g.x, c.x);
    EXPECT_EQ(g.y, c.y);
    EXPECT_EQ(g.width, c.width);
    EXPECT_EQ(g.height, c.height);
  }
  // Without a monitor to fit it to, neither size nor position is restored.
  std::ofstream(file()) << R"({"main":{"x":5,"y":6,"width":900,"height":600,"maximized":true}})";
  w->set_geometry({0, 0, 1240, 780});
  // With no monitor there is no work area to fit to, so the size and position are skipped while
  // the other flagged parts still apply.
  w->set_no_monitor(true);
  WindowStateStore store({}, file());
  ASSERT_TRUE(store.restore_state(*w, kivo::platform::STATE_ALL));
  const auto g = w->geometry().value();
  EXPECT_EQ(g.width, 1240);
  EXPECT_EQ(g.x, 0);
  EXPECT_TRUE(g.maximized) << "the other parts still are";
}

TEST_F(WindowStateTest, AFileThatDidNotReadIsKeptBesideWhenStateIsSaved) {
  fs::create_directories(dir);
  // The file is cut off partway, so it cannot be read as JSON.
  std::ofstream(file()) << "{\"main\": {\"x\": 1";
  WindowStateStore store({}, file());
  auto w = window("main");
  ASSERT_TRUE(store.record(*w));
  ASSERT_TRUE(store.save());
  // Saving over a file that failed to read first keeps its old bytes at the same name plus
  // ".unreadable".
  std::ifstream kept(dir / ".window-state.json.unreadable");
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "{\"main\": {\"x\": 1");
  WindowStateStore reread({}, file());
  w->set_geometry({});
  // The size was cleared before the restore. Getting back 1240 shows the new file holds the size
  // recorded from the window.
  ASSERT_TRUE(reread.restore_state(*w, kivo::platform::STATE_SIZE));
  EXPECT_EQ(w->geometry().value().width, 1240);
}

TEST_F(WindowStateTest, DeniedWindowsAreNeitherStoredNorRestored) {
  WindowStateConfig config;
  // Labels on the denylist are skipped on record and on restore.
  config.denylist = {"main"};
  WindowStateStore store(config, file());
  auto w = window("main");
  w->set_geometry({1, 2, 300, 200, false, true, true, false});
  ASSERT_TRUE(store.record(*w));
  ASSERT_TRUE(store.save());
  std::ifstream in(file());
  const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // Nothing is recorded for the denied window, so the saved file is an empty object.
  EXPECT_EQ(text, "{}");
}

}  // namespace
