/*
 * Tests face detection from the network's maps to the final boxes. Images are painted so that the
 * test detector yields a predictable heatmap, box size and landmarks, and detect() is compared
 * with the same arithmetic done by hand. The later tests skip the model and call the steps
 * directly: collecting peaks from hand-written grids, suppressing overlapping boxes, and filtering
 * by the smallest side. Thresholds and NaN coordinates are pinned there, since small changes to a
 * comparison would alter which faces survive.
 */
#include "imaging/culling/ml/face_detection.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "imaging/culling/ml/inference.hpp"
#include "support/test_models.hpp"

namespace imaging::culling::ml {
namespace {

using test_support::test_model;

// The test detector answers: heatmap = 4x4 mean of red / 255, box size
// exp(4x4 mean of green / 64) × 4, offsets = 4x4 mean of blue / 255,
// landmark channel k = 0.1 k.
media::Image photo(std::uint32_t width, std::uint32_t height, std::uint8_t green) {
  // The image starts black, so red gives a heatmap of 0 and blue gives offsets of 0 until a test
  // paints something. Green 160 makes a box side of exp(2.5) × 4, about 48.7 pixels, above the
  // minimum of 30 that the tests pass.
  media::Image image{width, height, 3, std::vector<std::uint8_t>(static_cast<std::size_t>(width) * height * 3, 0)};
  for (std::size_t i = 0; i < image.pixels.size(); i += 3) image.pixels[i + 1] = green;
  return image;
}

// The square must lie inside the image, as nothing here clips it. With side 4 and corners at
// multiples of 4 it fills exactly one heatmap cell.
void paint_red(media::Image& image, std::uint32_t x0, std::uint32_t y0, std::uint32_t side) {
  for (std::uint32_t y = y0; y < y0 + side; ++y)
    for (std::uint32_t x = x0; x < x0 + side; ++x) image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3] = 255;
}

// Red falling off with the distance from (cx, cy): one cell of the heatmap
// is brighter than all its neighbours.
void paint_spot(media::Image& image, int cx, int cy) {
  for (int y = 0; y < static_cast<int>(image.height); ++y)
    for (int x = 0; x < static_cast<int>(image.width); ++x) {
      // Red drops by 12 per pixel and reaches 0 a little over 21 pixels away. The max keeps
      // negative values out of the cast, where they would be undefined.
      const double d = std::hypot(x - cx, y - cy);
      image.pixels[(static_cast<std::size_t>(y) * image.width + x) * 3] =
          static_cast<std::uint8_t>(std::max(0.0, 255.0 - 12.0 * d));
    }
}

// Loading doesn't check that the outputs fit a detector: the expression model gets through here as
// well, and the mismatch shows only when detect() runs.
CenterFaceModel load_center_face(const char* name) {
  auto session = build_session(test_model(name));
  EXPECT_TRUE(session) << session.error().message();
  return CenterFaceModel(std::move(session).value());
}

TEST(FaceDetector, FindsAPlantedPeakAtItsGridCell) {
  auto model = load_center_face("detector.onnx");
  auto image = photo(128, 96, 160);  // a multiple of 32: run at its own size
  paint_red(image, 40, 20, 4);       // grid cell (10, 5)
  const auto found = detect(model, image, 30);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 1u);
  const auto& d = found->front();
  const float side = std::exp(160.0f / 64.0f) * 4.0f;
  EXPECT_FLOAT_EQ(d.width, side);
  EXPECT_FLOAT_EQ(d.height, side);
  // The cell's centre is (42, 22) and half the side about 24.4, so the box starts near (17.6,
  // -2.4). The negative y shows that boxes are not clipped to the image.
  EXPECT_FLOAT_EQ(d.x, (10 + 0.5f) * 4 - side * 0.5f);
  EXPECT_FLOAT_EQ(d.y, (5 + 0.5f) * 4 - side * 0.5f);
  EXPECT_FLOAT_EQ(d.score, 1.0f);
  for (std::size_t j = 0; j < 5; ++j) {
    // Landmark channels come as y before x, whereas keypoints hold x before y. For j = 0, x takes
    // channel 1 (0.1 of the side) and y takes channel 0 (nothing added).
    EXPECT_FLOAT_EQ(d.keypoints[2 * j], 0.1f * static_cast<float>(2 * j + 1) * side + d.x) << j;
    EXPECT_FLOAT_EQ(d.keypoints[2 * j + 1], 0.1f * static_cast<float>(2 * j) * side + d.y) << j;
  }
}

TEST(FaceDetector, MapsBoxesOfAnOddSizedPhotoBack) {
  auto model = load_center_face("detector.onnx");
  // 100 × 70 runs at 128 × 96; a bright spot at (52, 37) stays there once
  // the box is scaled back by 100/128 and 70/96.
  auto image = photo(100, 70, 160);
  // At 128 × 96 the spot lands near (66.6, 50.7), in cell (16, 12). That cell's centre (66, 50)
  // maps back to about (51.6, 36.5), hence the tolerance of 3 pixels below.
  paint_spot(image, 52, 37);
  const auto found = detect(model, image, 30);
  ASSERT_TRUE(found) << found.error().message();
  ASSERT_EQ(found->size(), 1u);
  const auto& d = found->front();
  const float side = std::exp(160.0f / 64.0f) * 4.0f;
  EXPECT_NEAR(d.width, side * 100.0f / 128.0f, 0.05f * side);
  EXPECT_NEAR(d.height, side * 70.0f / 96.0f, 0.05f * side);
  EXPECT_NEAR(d.x + d.width / 2, 52.0f, 3.0f);
  EXPECT_NEAR(d.y + d.height / 2, 37.0f, 3.0f);
}

TEST(FaceDetector, APhotoWithoutFacesGivesNone) {
  auto model = load_center_face("detector.onnx");
  const auto found = detect(model, photo(64, 64, 160), 30);
  ASSERT_TRUE(found) << found.error().message();
  EXPECT_TRUE(found->empty());
}

TEST(FaceDetector, AModelBreakingTheContractIsAnError) {
  auto model = load_center_face("detector_rank3_heatmap.onnx");
  const auto found = detect(model, photo(64, 64, 160), 30);
  ASSERT_FALSE(found);
  EXPECT_EQ(found.error().message(), "ONNX runtime error: heatmap has rank 3, expected 4");
  // Outputs of the wrong kind: the expression model has one output only.
  auto other = load_center_face("expression_equal.onnx");
  const auto wrong = detect(other, photo(64, 64, 0), 30);
  ASSERT_FALSE(wrong);
  EXPECT_EQ(wrong.error().kind(), errors::ImagingErrorKind::OnnxRuntime);
}

struct Grid {
  // The vectors carry no shape of their own, so maps() must be given the same h and w as grid().
  std::vector<float> heat, scale, offset, landmarks;
  DetectorMaps maps(std::size_t h, std::size_t w) const { return {heat, scale, offset, landmarks, h, w}; }
};

// Each cell has one heat value, two for scale, two for offset and ten for landmarks. With the rest
// at zero, the heat alone decides what counts as a peak.
Grid grid(std::size_t h, std::size_t w, std::vector<float> heat) {
  return {std::move(heat), std::vector<float>(2 * h * w, 0.0f), std::vector<float>(2 * h * w, 0.0f),
          std::vector<float>(10 * h * w, 0.0f)};
}

TEST(FaceDetector, PeaksMustBeStrictLocalMaxima) {
  // The two 0.9 cells are neighbours in the middle row. Neither exceeds the other, so both are
  // dropped.
  const auto tied = grid(3, 4, {0, 0, 0, 0, 0, 0.9f, 0.9f, 0, 0, 0, 0, 0});
  EXPECT_TRUE(collect_peaks(tied.maps(3, 4), 0.3f).empty());
  // In rows of five, 0.9 sits at row 1, column 1, and beats 0.8 beside it. The 0.3 in the last
  // corner touches only zeros.
  const auto single = grid(3, 5, {0, 0, 0, 0, 0, 0, 0.9f, 0.8f, 0, 0, 0, 0, 0, 0, 0.3f});
  const auto peaks = collect_peaks(single.maps(3, 5), 0.3f);
  ASSERT_EQ(peaks.size(), 2u);  // the corner cell at exactly the threshold counts
  EXPECT_FLOAT_EQ(peaks[0].score, 0.9f);
  EXPECT_FLOAT_EQ(peaks[1].score, 0.3f);
  const auto low = grid(1, 1, {0.29f});
  EXPECT_TRUE(collect_peaks(low.maps(1, 1), 0.3f).empty());
}

FaceDetection box(float x, float y, float w, float h, float score = 1) {
  FaceDetection d;
  d.x = x, d.y = y, d.width = w, d.height = h, d.score = score;
  return d;
}

TEST(FaceDetector, SuppressesOverlapsFromExactlyTheThreshold) {
  // B lies inside A and covers 30 of its 100 pixels: IoU exactly 0.3.
  EXPECT_EQ(iou(box(0, 0, 10, 10), box(0, 0, 5, 6)), 0.3f);
  EXPECT_EQ(nms({box(0, 0, 10, 10, 0.9f), box(0, 0, 5, 6, 0.8f)}, 0.3f).size(), 1u);
  // Here the overlap is 25 of 100, an IoU of 0.25, so the lower-scored box stays.
  EXPECT_EQ(nms({box(0, 0, 10, 10, 0.9f), box(0, 0, 5, 5, 0.8f)}, 0.3f).size(), 2u);
  EXPECT_EQ(iou(box(0, 0, 10, 10), box(20, 0, 10, 10)), 0.0f);
  // A NaN x makes the right edge NaN too. With both passed over, the overlap spans the first box's
  // full width, as if the boxes were identical.
  EXPECT_EQ(iou(box(0, 0, 10, 10), box(NAN, 0, 10, 10)), iou(box(0, 0, 10, 10), box(0, 0, 10, 10)))
      << "a NaN coordinate is passed over in the min and max";
}

TEST(FaceDetector, KeepsFacesFromTheMinimumSideOn) {
  // The shorter side decides: 29 fails although the other is 60, and exactly 30 passes. If both
  // sides are NaN, no usable length is left and the face is rejected.
  EXPECT_FALSE(meets_min_face(box(0, 0, 29, 60), 30.0f));
  EXPECT_TRUE(meets_min_face(box(0, 0, 30, 30), 30.0f));
  EXPECT_TRUE(meets_min_face(box(0, 0, NAN, 30), 30.0f)) << "a NaN side is ignored";
  EXPECT_FALSE(meets_min_face(box(0, 0, NAN, NAN), 30.0f));
}

}  // namespace
}  // namespace imaging::culling::ml
