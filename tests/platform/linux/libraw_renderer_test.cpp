/*
 * Sends small generated DNG files through the helper process and checks the picture that comes
 * back: which way up it is, how large it is, and that unusable input gives an error.
 */
#include "platform/linux/isolated_raw_renderer.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "imaging/media/dng_fixture.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace fs = std::filesystem;

// LibRaw as the program runs it: in the helper process.
platform::linux::IsolatedRawRenderer renderer() {
  return platform::linux::IsolatedRawRenderer(LF_RAW_RENDER_HELPER_PATH);
}

// Sums red, green and blue, giving 0 to 765. Rows are packed without padding, so in a 96-wide
// image pixel (80, 20) starts at (20 * 96 + 80) * 3 = 6000. x and y must lie inside the image.
int brightness(const platform::RenderedRaw& image, std::uint32_t x, std::uint32_t y) {
  const std::uint8_t* p = &image.rgb[(static_cast<std::size_t>(y) * image.width + x) * 3];
  return p[0] + p[1] + p[2];
}

TEST(RawRender, RendersSensorDataUpright) {
  test_support::TempDir dir;
  media_fixtures::write_dng(dir / "shot.dng", 128, 96, 6);
  const auto image = renderer().render(dir / "shot.dng", 1600);
  ASSERT_TRUE(image) << image.error();
  // Orientation 6 turns the frame a quarter clockwise: the bright top-left
  // quarter ends up top right.
  ASSERT_EQ(image.value().width, 96u);
  ASSERT_EQ(image.value().height, 128u);
  ASSERT_EQ(image.value().rgb.size(), 96u * 128u * 3u);
  // After the turn the bright quarter covers x 48 to 95 and y 0 to 63. The points compared with it
  // lie to its left and below it.
  EXPECT_GT(brightness(image.value(), 80, 20), brightness(image.value(), 15, 20) + 100);
  EXPECT_GT(brightness(image.value(), 80, 20), brightness(image.value(), 80, 110) + 100);
}

TEST(RawRender, KeepsWithinTheRequestedSize) {
  test_support::TempDir dir;
  media_fixtures::write_dng(dir / "big.dng", 400, 300, 1);
  const auto image = renderer().render(dir / "big.dng", 100);
  ASSERT_TRUE(image) << image.error();
  EXPECT_EQ(image.value().width, 100u);
  EXPECT_EQ(image.value().height, 75u);
}

TEST(RawRender, SaysWhyItCannotRender) {
  test_support::TempDir dir;
  const auto missing = renderer().render(dir / "missing.NEF", 1600);
  ASSERT_FALSE(missing);
  EXPECT_FALSE(missing.error().empty());
  std::ofstream(dir / "junk.CR2") << std::string(10000, 'j');
  EXPECT_FALSE(renderer().render(dir / "junk.CR2", 1600));
}

}  // namespace
