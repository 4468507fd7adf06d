/*
 * Crops small numbered images and checks size, channels and samples, so a wrong row or column
 * shows up as a wrong number.
 */
#include "imaging/media/image_crop.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace imaging::media {
namespace {

// A 4 x 3 image whose every sample is its pixel index times 10 plus its channel.
Image numbered(std::uint8_t channels) {
  Image image{4, 3, channels, {}};
  // The largest sample is 11 * 10 + 3 = 113, so nothing wraps in a byte.
  for (std::uint8_t i = 0; i < 12; ++i)
    for (std::uint8_t c = 0; c < channels; ++c) image.pixels.push_back(static_cast<std::uint8_t>(i * 10 + c));
  return image;
}

// Rectangles are x, y, width, height. Pixel (1, 1) has index 1 * 4 + 1 = 5, hence 50. Starting
// past the right edge leaves width 0 but keeps height 2.
TEST(ImageCrop, CopiesTheRectangleClippedToTheImage) {
  const auto inside = crop(numbered(3), {1, 1, 2, 2});
  EXPECT_EQ(inside.size(), (Size{2, 2}));
  EXPECT_EQ(inside.pixels, (std::vector<std::uint8_t>{50, 51, 52, 60, 61, 62, 90, 91, 92, 100, 101, 102}));

  const auto overhanging = crop(numbered(4), {3, 2, 10, 10});
  EXPECT_EQ(overhanging.size(), (Size{1, 1}));
  EXPECT_EQ(overhanging.channels, 4);
  EXPECT_EQ(overhanging.pixels, (std::vector<std::uint8_t>{110, 111, 112, 113}));

  const auto beyond = crop(numbered(3), {9, 0, 2, 2});
  EXPECT_EQ(beyond.size(), (Size{0, 2}));
  EXPECT_TRUE(beyond.pixels.empty());

  auto broken = numbered(3);
  broken.pixels.resize(5);
  EXPECT_TRUE(crop(broken, {0, 0, 2, 2}).pixels.empty()) << "pixels that do not fill the image are not read";
}

}  // namespace
}  // namespace imaging::media
