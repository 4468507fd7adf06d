/*
 * Checks the generated window icon by its size and by the alpha of chosen pixels.
 */
#include "platform/gtk/window_icon.hpp"

#include <gtest/gtest.h>

namespace {

// Four bytes per pixel, alpha last: at (31, 31) the index is (31 * 32 + 31) * 4 + 3 = 4095.
std::uint8_t alpha(int x, int y) {
  return platform::gtk::window_icon()[static_cast<std::size_t>((y * platform::gtk::k_icon_size + x) * 4 + 3)];
}

TEST(WindowIcon, IsAnOpaqueRoundedSquareWithTransparentCorners) {
  EXPECT_EQ(platform::gtk::window_icon().size(), 4096u);
  for (const auto& [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  for (const auto& [x, y] : {std::pair{16, 0}, {0, 16}, {16, 16}, {31, 16}}) EXPECT_EQ(alpha(x, y), 255) << x << "," << y;
}

}  // namespace
