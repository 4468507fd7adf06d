/*
 * Checks eye_region, which turns the eye-contour landmarks into a pixel rectangle clipped to the
 * crop, and sharpness_eye_region, which gives the variance of the Laplacian over the grey values
 * in that rectangle. eye_box makes the landmarks, while flat and paint make the crop. The
 * sharpness tests mostly use k_small_box, whose region has 7 x 7 pixels, hence the divisor 49 in
 * the expected values.
 */
#include "imaging/culling/signals/sharpness.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "imaging/culling/ml/eye_state.hpp"
#include "imaging/culling/ml/face_landmarks.hpp"

namespace imaging::culling::signals {
namespace {

using ml::FaceLandmarks;

constexpr float k_not_a_number = std::numeric_limits<float>::quiet_NaN();

// The twelve eye-contour points spanning the box (lx, ly) to (gx, gy): the
// first at one corner, the second at the other, the rest at the centre.
FaceLandmarks eye_box(float lx, float ly, float gx, float gy) {
  FaceLandmarks lm;
  std::vector<std::uint16_t> twelve(ml::k_left_eye_points.begin(), ml::k_left_eye_points.end());
  twelve.insert(twelve.end(), ml::k_right_eye_points.begin(), ml::k_right_eye_points.end());
  // The centre lies between the corners, so these points cannot move the box. With NaN corners the
  // centre is NaN too, which is how one call makes all twelve points NaN.
  for (const auto i : twelve) lm.points[i] = {(lx + gx) / 2, (ly + gy) / 2, 0};
  lm.points[twelve[0]] = {lx, ly, 0};
  lm.points[twelve[7]] = {gx, gy, 0};
  return lm;
}

media::Image flat(std::uint32_t width, std::uint32_t height, std::uint8_t value, std::uint8_t channels = 3) {
  return {width, height, channels, std::vector<std::uint8_t>(std::size_t{width} * height * channels, value)};
}

void paint(media::Image& image, std::uint32_t x, std::uint32_t y, std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  // Rows follow each other without padding. Nothing checks x and y, so they must lie inside the
  // image. A fourth channel keeps its value.
  auto* p = image.pixels.data() + (std::size_t{y} * image.width + x) * image.channels;
  p[0] = r, p[1] = g, p[2] = b;
}

TEST(EyeRegion, IsTheWidenedBoxClippedToTheCrop) {
  struct Case {
    std::string name;
    FaceLandmarks landmarks;
    media::Rect expected;
  };
  auto one_nan = eye_box(50, 50, 90, 60);
  // This must not be one of the two corner points: without a corner the box would shrink and the
  // expected region would change.
  one_nan.points[160] = {k_not_a_number, k_not_a_number, 0};
  auto all_nan = eye_box(k_not_a_number, k_not_a_number, k_not_a_number, k_not_a_number);
  // The margin is a fifth of the box on each side: 50 to 90 is 40 wide, so 8 more each way gives
  // 42 to 98, a width of 56. Clipping moves only the edge that sticks out: -3 to 53 becomes 0 to
  // 53. In the halves case the left edge 2.5 becomes 3 and the width 17.5 becomes 18, whereas
  // rounding the right edge, 20, would give a width of 17.
  const std::vector<Case> cases = {
      {"a 40 x 10 box widens by 8 and 2", eye_box(50, 50, 90, 60), {42, 48, 56, 14}},
      {"a NaN point changes nothing", one_nan, {42, 48, 56, 14}},
      {"widening stops at the left and top edge", eye_box(5, 1, 45, 11), {0, 0, 53, 13}},
      {"overhanging the right and bottom edge", eye_box(170, 190, 210, 200), {162, 188, 38, 12}},
      {"halves round away from zero", eye_box(5, 5, 17.5f, 17.5f), {3, 3, 18, 18}},
      {"a single point is one pixel", eye_box(100, 100, 100, 100), {100, 100, 1, 1}},
      {"wholly right of the crop", eye_box(300, 50, 340, 60), {200, 48, 0, 14}},
      {"wholly below the crop", eye_box(50, 300, 90, 310), {42, 200, 56, 0}},
      {"all twelve NaN", all_nan, {200, 200, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(eye_region(c.landmarks, 200, 200), c.expected) << c.name;
}

// The box (5, 5) to (10, 10) widens to the 7 x 7 region at (4, 4).
const FaceLandmarks k_small_box = eye_box(5, 5, 10, 10);

TEST(SharpnessEyeRegion, IsTheLaplacianVarianceOfTheGreyRegion) {
  struct Case {
    std::string name;
    std::uint32_t x, y;
    std::uint8_t r, g, b;
    float expected;
  };
  // The border repeats the region's own edge pixels, so pixels outside it have no effect, not even
  // those right beside it. In the last column the right neighbour is the pixel itself, which
  // leaves 3 x 100 - 400 + 100 = -300 at most in size there. The Laplacian values add up to 0 in
  // each case, so the variance is the mean of their squares.
  const std::vector<Case> cases = {
      // -400 at the pixel, +100 at its four neighbours, over 49 values of mean 0
      {"one grey pixel inside", 7, 7, 100, 100, 100, static_cast<float>(200000.0 / 49.0)},
      // the border repeats outward: -200 at the corner, +100 at its two neighbours
      {"one grey pixel in the corner", 4, 4, 100, 100, 100, static_cast<float>(60000.0 / 49.0)},
      {"pure red is grey 54", 7, 7, 255, 0, 0, static_cast<float>((216.0 * 216 + 4 * 54.0 * 54) / 49.0)},
      {"pure green is grey 182", 7, 7, 0, 255, 0, static_cast<float>((728.0 * 728 + 4 * 182.0 * 182) / 49.0)},
      {"the last column inside", 10, 7, 100, 100, 100, static_cast<float>((300.0 * 300 + 3 * 100.0 * 100) / 49.0)},
      {"just left of the region", 3, 7, 100, 100, 100, 0.0f},
      {"just below the region", 7, 11, 100, 100, 100, 0.0f},
  };
  // With four channels the last one stays 0, and the result has to be the same as with three.
  for (const std::uint8_t channels : {3, 4})
    for (const auto& c : cases) {
      auto crop = flat(20, 20, 0, channels);
      paint(crop, c.x, c.y, c.r, c.g, c.b);
      // The floats are compared exactly, which is why the expected values are worked out in double
      // and cast only at the end.
      EXPECT_EQ(sharpness_eye_region(crop, k_small_box), c.expected) << c.name << ", channels " << int(channels);
    }
}

TEST(SharpnessEyeRegion, MeanIsSubtractedBeforeSquaring) {
  // A horizontal step 0 | 90 between columns 6 and 7: -90 and +90 along it,
  // 7 rows each, so the mean is 0; a brighter background shifts nothing.
  for (const std::uint8_t background : {0, 60}) {
    auto crop = flat(20, 20, background);
    for (std::uint32_t y = 0; y < 20; ++y)
      for (std::uint32_t x = 7; x < 20; ++x) paint(crop, x, y, background + 90, background + 90, background + 90);
    EXPECT_EQ(sharpness_eye_region(crop, k_small_box), static_cast<float>(14 * 8100.0 / 49.0));
  }
  // A ramp: grey 10x in column x. Only the replicated columns 4 and 10 see
  // a curvature: +10 and -10.
  auto ramp = flat(20, 20, 0);
  for (std::uint32_t y = 0; y < 20; ++y)
    for (std::uint32_t x = 0; x < 20; ++x) {
      // The last column gets 190, which still fits in a byte, so the ramp stays straight.
      const auto v = static_cast<std::uint8_t>(10 * x);
      paint(ramp, x, y, v, v, v);
    }
  EXPECT_EQ(sharpness_eye_region(ramp, k_small_box), static_cast<float>(14 * 100.0 / 49.0));
}

TEST(SharpnessEyeRegion, RegionsWithoutDetailAreZero) {
  auto busy = flat(20, 20, 0);
  for (std::uint32_t y = 0; y < 20; ++y)
    for (std::uint32_t x = 0; x < 20; ++x)
      if ((x + y) % 2 == 0) paint(busy, x, y, 255, 255, 255);
  // Shows that the checkerboard does have detail, so that the zeros below come from the region and
  // not from the image.
  EXPECT_GT(sharpness_eye_region(busy, k_small_box), 0.0f);
  EXPECT_EQ(sharpness_eye_region(flat(20, 20, 128), k_small_box), 0.0f) << "uniform grey";
  // The only pixel is its own neighbour on all four sides, so its Laplacian is 0.
  EXPECT_EQ(sharpness_eye_region(busy, eye_box(9, 9, 9, 9)), 0.0f) << "a 1 x 1 region";
  // An empty region has no pixels to average. The answer must be a plain 0, as a NaN from 0 / 0
  // would fail the comparison.
  EXPECT_EQ(sharpness_eye_region(busy, eye_box(30, 5, 35, 10)), 0.0f) << "right of the crop";
  EXPECT_EQ(sharpness_eye_region(busy, eye_box(k_not_a_number, k_not_a_number, k_not_a_number, k_not_a_number)), 0.0f) << "all points NaN";
  EXPECT_EQ(sharpness_eye_region(media::Image{}, k_small_box), 0.0f) << "an empty crop";
}

}  // namespace
}  // namespace imaging::culling::signals
