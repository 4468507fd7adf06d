/*
 * Checks that landmarks found on a squared, resized crop are mapped back to the coordinates of the
 * crop as given. The gradient image encodes each pixel's position in its colour, so the padding
 * tests can tell which source pixel was repeated. The mapping tests run extract() on a test model
 * with known points and undo the scale and padding by hand. Models with a renamed or shortened
 * output must give an error and no mesh.
 */
#include "imaging/culling/ml/face_landmarks.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "support/test_models.hpp"

namespace imaging::culling::ml {
namespace {

using test_support::test_model;

FaceLandmarkerModel load_landmarker(const char* name) {
  auto session = build_session(test_model(name));
  EXPECT_TRUE(session) << session.error().message();
  return FaceLandmarkerModel(std::move(session).value());
}

// Red holds x and green holds y, so a pixel names its own origin. Both wrap at 256, so larger
// sides would make positions ambiguous.
media::Image gradient(std::uint32_t width, std::uint32_t height) {
  media::Image image{width, height, 3, {}};
  for (std::uint32_t y = 0; y < height; ++y)
    for (std::uint32_t x = 0; x < width; ++x)
      image.pixels.insert(image.pixels.end(), {static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), 7});
  return image;
}

// The pointer refers to the image's own buffer, so the image must outlive it. Three channels are
// assumed.
const std::uint8_t* pixel(const media::Image& image, std::uint32_t x, std::uint32_t y) {
  return &image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3];
}

TEST(FaceLandmarker, MapsTheMeshBackToTheUnpaddedCrop) {
  auto model = load_landmarker("landmarker.onnx");
  // 100 × 60 is padded to 100 × 100 with 20 rows above: input (96, 96) is
  // crop (50, 30).
  const auto found = extract(model, gradient(100, 60));
  ASSERT_TRUE(found) << found.error().message();
  const auto& lm = found.value();
  EXPECT_FLOAT_EQ(lm.points[1].x, 50.0f);
  EXPECT_FLOAT_EQ(lm.points[1].y, 30.0f);
  // The model's raw flag of 2 passes through a sigmoid, giving about 0.88.
  EXPECT_FLOAT_EQ(lm.face_flag, 1.0f / (1.0f + std::exp(-2.0f)));
  // Irises: the model's points at the mean depth of the first 16 eye points,
  // once in the mesh and once on their own.
  for (std::size_t i = 0; i < 5; ++i) {
    // In the mesh, points 468 to 472 are the left iris and 473 to 477 the right. view_point
    // continues past the mesh: 478 to 482 and 483 to 487 read the separate iris arrays.
    EXPECT_EQ(lm.points[468 + i], lm.left_iris[i]);
    EXPECT_EQ(lm.points[473 + i], lm.right_iris[i]);
    EXPECT_EQ(lm.view_point(478 + i), lm.left_iris[i]);
    EXPECT_EQ(lm.view_point(483 + i), lm.right_iris[i]);
  }
  // One pixel of the 192-wide input is 100 / 192 of a pixel in the padded square. For y the 20
  // padding rows come off afterwards: 78 becomes 40.625, then 20.625.
  const float k = 100.0f / 192.0f;
  EXPECT_FLOAT_EQ(lm.left_iris[0].x, 80.0f * k);
  EXPECT_FLOAT_EQ(lm.left_iris[0].y, 78.0f * k - 20.0f);
  // Refined lips replace mesh point 61 (the lips table's first entry).
  EXPECT_FLOAT_EQ(lm.points[61].x, 90.0f * k);
  EXPECT_FLOAT_EQ(lm.points[61].y, 150.0f * k - 20.0f);
}

TEST(FaceLandmarker, ASquareCropIsNotPadded) {
  auto model = load_landmarker("landmarker.onnx");
  const auto found = extract(model, gradient(96, 96));
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_FLOAT_EQ(found->points[1].x, 96.0f * 0.5f);
  EXPECT_FLOAT_EQ(found->points[1].y, 96.0f * 0.5f);
}

TEST(FaceLandmarker, SquaringRepeatsTheEdgePixels) {
  // Of the 40 missing rows, 20 go above and 20 below, so row 50 of the square is row 30 of the
  // crop.
  const auto wide = square_crop(gradient(100, 60));
  EXPECT_EQ(wide.side, 100u);
  EXPECT_EQ(wide.offset_x, 0u);
  EXPECT_EQ(wide.offset_y, 20u);
  EXPECT_EQ(pixel(wide.image, 30, 0)[1], 0) << "rows above repeat the crop's first row";
  EXPECT_EQ(pixel(wide.image, 30, 99)[1], 59) << "rows below repeat its last row";
  EXPECT_EQ(pixel(wide.image, 30, 50)[1], 30);

  // Of the 39 missing columns, the left side gets 19 and the right side the odd one, 20. The
  // crop's columns 0 to 60 therefore sit at 19 to 79, and the checks probe both sides of each
  // seam.
  const auto tall = square_crop(gradient(61, 100));
  EXPECT_EQ(tall.offset_x, 19u) << "(100 - 61) / 2 rounds down";
  EXPECT_EQ(pixel(tall.image, 0, 5)[0], 0);
  EXPECT_EQ(pixel(tall.image, 18, 5)[0], 0) << "19 columns repeat the first pixel";
  EXPECT_EQ(pixel(tall.image, 19, 5)[0], 0);
  EXPECT_EQ(pixel(tall.image, 20, 5)[0], 1);
  EXPECT_EQ(pixel(tall.image, 79, 5)[0], 60);
  EXPECT_EQ(pixel(tall.image, 80, 5)[0], 60) << "20 columns repeat the last pixel";
  EXPECT_EQ(pixel(tall.image, 99, 5)[0], 60);

  const auto square = square_crop(gradient(8, 8));
  EXPECT_EQ(square.image.pixels, gradient(8, 8).pixels);
}

TEST(FaceLandmarker, OutputsBreakingTheContractGiveNoMesh) {
  struct Case {
    const char* model;
    std::string message;
  };
  // Outputs are looked up by name and their element count is checked. Either mismatch makes the
  // whole extraction fail, with no fallback to an unrefined mesh.
  const std::vector<Case> cases = {
      {"landmarker_lips_renamed.onnx", "ONNX runtime error: output `output_lips` missing from session outputs"},
      {"landmarker_lips_159.onnx", "ONNX runtime error: output_lips expected 160 elements, got 159"},
  };
  for (const auto& c : cases) {
    auto model = load_landmarker(c.model);
    const auto found = extract(model, gradient(50, 50));
    ASSERT_FALSE(found) << c.model;
    EXPECT_EQ(found.error().message(), c.message) << c.model;
  }
}

}  // namespace
}  // namespace imaging::culling::ml
