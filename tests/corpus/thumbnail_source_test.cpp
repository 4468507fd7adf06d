// Decoding seeded photos for their derivatives: upright by EXIF orientation,
// and (for the seeder) at a reduced JPEG scale that still covers both sizes.
#include "corpus/thumbnail_source.hpp"

#include <gtest/gtest.h>

#include "imaging/media/previews.hpp"
#include "imaging/media/thumbnails.hpp"
#include "support/camera_fixtures.hpp"
#include "support/temp_dir.hpp"

namespace {

namespace camera = test_support::camera;
using imaging::media::Size;

std::filesystem::path write_jpeg(const test_support::TempDir& dir, const std::string& name, int w, int h,
                                 std::uint16_t orientation) {
  const auto path = dir / name;
  camera::write_file(path, orientation == 0 ? camera::jpeg(w, h)
                                            : camera::jpeg(w, h, camera::exif_tiff(camera::typical_exif(orientation))));
  return path;
}

TEST(LoadImageForThumbnail, DecodesWholeAndTurnsUpright) {
  test_support::TempDir dir;
  struct Case {
    std::uint16_t orientation;
    Size expected;
  };
  for (const auto& [orientation, expected] : std::vector<Case>{{0, {64, 32}}, {1, {64, 32}}, {3, {64, 32}},
                                                               {6, {32, 64}}, {8, {32, 64}}, {9, {64, 32}}}) {
    const auto path = write_jpeg(dir, "o" + std::to_string(orientation) + ".jpg", 64, 32, orientation);
    const auto image = corpus::load_image_for_thumbnail(path);
    ASSERT_TRUE(image) << image.error().message();
    EXPECT_EQ(image.value().size(), expected) << "orientation " << orientation;
  }
  // Orientation 6 turns clockwise: the stored top-left corner (dark red and
  // green, the gradient's start) ends at the top right.
  const auto turned = corpus::load_image_for_thumbnail(dir / "o6.jpg").value();
  const auto at = [&](std::uint32_t x, std::uint32_t y) { return turned.pixels[(y * turned.width + x) * 3]; };
  EXPECT_LT(at(turned.width - 1, 0), 40);
  EXPECT_GT(at(turned.width - 1, turned.height - 1), 200);
}

TEST(LoadImageForThumbnail, RefusesWhatItCannotDecode) {
  test_support::TempDir dir;
  camera::write_file(dir / "broken.jpg", {0xFF, 0xD8, 0xFF, 0xE0, 0x00});
  camera::write_file(dir / "notes.txt", {'h', 'i'});
  for (const auto* name : {"broken.jpg", "notes.txt", "absent.jpg"}) {
    const auto image = corpus::load_image_for_thumbnail(dir / name);
    ASSERT_FALSE(image) << name;
    EXPECT_EQ(image.error().message().rfind("Image I/O error: ", 0), 0u) << image.error().message();
    const auto reduced = corpus::load_image_for_derivatives(dir / name);
    ASSERT_FALSE(reduced) << name;
    EXPECT_EQ(reduced.error().message(), image.error().message());
  }
}

TEST(LoadImageForDerivatives, DecodesAtTheSmallestScaleCoveringBothDerivatives) {
  test_support::TempDir dir;
  struct Case {
    int width, height;
    std::uint16_t orientation;
    Size decoded;  // upright
    Size full;     // upright
  };
  const std::vector<Case> cases = {
      // Half scale (1650 x 1200) still covers the 1600 x 1164 preview.
      {3300, 2400, 1, {1650, 1200}, {3300, 2400}},
      // The same frame stood upright: the reduction follows the stored axes.
      {3300, 2400, 6, {1200, 1650}, {2400, 3300}},
      // Small photos are never reduced.
      {800, 600, 0, {800, 600}, {800, 600}},
      // A panorama's thumbnail is wider than its preview: no reduction
      // would still cover it.
      {5000, 150, 1, {5000, 150}, {5000, 150}},
  };
  for (const auto& c : cases) {
    const auto path = write_jpeg(dir, "p.jpg", c.width, c.height, c.orientation);
    const auto source = corpus::load_image_for_derivatives(path);
    ASSERT_TRUE(source) << source.error().message();
    EXPECT_EQ(source.value().image.size(), c.decoded) << c.width << "x" << c.height << " o" << c.orientation;
    EXPECT_EQ(source.value().full, c.full);
    const Size preview = imaging::media::previews::preview_size(c.full);
    const Size thumbnail = imaging::media::thumbnails::thumbnail_size(c.full, 256);
    EXPECT_GE(source.value().image.width, std::max(preview.width, thumbnail.width));
    EXPECT_GE(source.value().image.height, std::max(preview.height, thumbnail.height));
  }
}

}  // namespace
