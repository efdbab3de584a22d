#include <gtest/gtest.h>

#include <utility>

#include "manifest/app_manifest.h"

namespace {

// The icon is the logo: blue rounded square, transparent corners, dark strokes of mast, sail and waves.
TEST(DefaultWindowIcon, IsTheLogoAt32Pixels) {
  const auto& icon = DEFAULT_WINDOW_ICON;
  ASSERT_EQ(icon.width, 32);
  ASSERT_EQ(icon.height, 32);
  ASSERT_EQ(icon.rgba.size(), 32u * 32 * 4);
  auto px = [&](int x, int y) { return &icon.rgba[(y * 32 + x) * 4]; };
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(px(x, y)[3], 0) << x << "," << y;
  const auto* blue = px(8, 12);  // open background left of the mast
  EXPECT_EQ(blue[0], 0x4c);
  EXPECT_EQ(blue[1], 0x8d);
  EXPECT_EQ(blue[2], 0xff);
  EXPECT_EQ(blue[3], 255);
  auto dark = [&](int x, int y) { return px(x, y)[2] < 0x60 && px(x, y)[3] == 255; };
  EXPECT_TRUE(dark(13, 12));   // mast at x = 14
  EXPECT_TRUE(dark(16, 14));   // sail's vertical edge at x = 16.5
  EXPECT_TRUE(dark(19, 18));   // sail's lower edge at y = 18.5
  EXPECT_TRUE(dark(6, 23));    // wave, where it begins
  EXPECT_FALSE(dark(20, 11));  // outside the sail, right of its slanted edge
}

}  // namespace
