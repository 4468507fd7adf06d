// Eye-region sharpness: the variance of the Laplacian of the grey pixels
// around both eyes. Only the padded eye region is copied and filtered.
#include "imaging/culling/signals/sharpness.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "imaging/culling/ml/eye_state.hpp"
#include "imaging/culling/ml/face_landmarks.hpp"
#include "imaging/culling/saturating_u32.hpp"
#include "imaging/media/luma.hpp"

namespace imaging::culling::signals {
namespace {

// std::round rounds halves away from zero; the cast saturates.
std::uint32_t rounded_u32(float value) { return saturating_u32(std::round(value)); }

std::vector<std::uint8_t> grey_of(const media::Image& region) {
  std::vector<std::uint8_t> grey;
  grey.reserve(static_cast<std::size_t>(region.width) * region.height);
  // Uses the first three channels of a pixel and steps over the rest, so the image needs at least
  // three and a fourth has no effect. The bound leaves out an incomplete pixel at the end.
  for (std::size_t at = 0; at + region.channels <= region.pixels.size(); at += region.channels)
    grey.push_back(media::rec709_luma(region.pixels[at], region.pixels[at + 1], region.pixels[at + 2]));
  return grey;
}

// The 0 1 0 / 1 -4 1 / 0 1 0 kernel with the border pixels repeated outward.
std::vector<std::int16_t> laplacian(const std::vector<std::uint8_t>& grey, std::size_t width, std::size_t height) {
  std::vector<std::int16_t> out(width * height);
  for (std::size_t y = 0; y < height; ++y) {
    // Clamping the indices repeats the border: at y 0 the row above is row 0 itself. In a region
    // one row high both vertical neighbours are the pixel itself, which leaves left + right - 2 *
    // centre.
    const std::size_t up = y == 0 ? 0 : y - 1, down = y + 1 == height ? y : y + 1;
    for (std::size_t x = 0; x < width; ++x) {
      const std::size_t left = x == 0 ? 0 : x - 1, right = x + 1 == width ? x : x + 1;
      const int sum = grey[up * width + x] + grey[down * width + x] + grey[y * width + left] +
                      grey[y * width + right] - 4 * grey[y * width + x];
      out[y * width + x] = static_cast<std::int16_t>(sum);  // within ±1020
    }
  }
  return out;
}

}  // namespace

media::Rect eye_region(const ml::FaceLandmarks& landmarks, std::uint32_t crop_width, std::uint32_t crop_height) {
  // An empty box: a NaN coordinate never compares below or above a bound.
  float least_x = std::numeric_limits<float>::max(), least_y = least_x;
  // If all the coordinates are NaN the box stays inverted: x0 is then huge, r.x stops at
  // crop_width, and no width is left, so the region comes out empty.
  float greatest_x = -least_x, greatest_y = -least_x;
  for (const auto& eye : {ml::k_left_eye_points, ml::k_right_eye_points})
    for (const auto index : eye) {
      const auto& p = landmarks.points[index];
      if (p.x < least_x) least_x = p.x;
      if (p.x > greatest_x) greatest_x = p.x;
      if (p.y < least_y) least_y = p.y;
      if (p.y > greatest_y) greatest_y = p.y;
    }
  // An extent below one pixel counts as one, so even a single point gets 0.2 of padding. Eyes
  // spanning x 40 to 90 get 10 on each side: 30 to 100.
  const float pad_x = 0.2f * std::fmax(greatest_x - least_x, 1.0f);
  const float pad_y = 0.2f * std::fmax(greatest_y - least_y, 1.0f);
  const float x0 = std::fmax(least_x - pad_x, 0.0f);
  const float y0 = std::fmax(least_y - pad_y, 0.0f);
  const float x1 = std::fmin(greatest_x + pad_x, static_cast<float>(crop_width));
  const float y1 = std::fmin(greatest_y + pad_y, static_cast<float>(crop_height));

  media::Rect r;
  r.x = std::min(rounded_u32(x0), crop_width);
  r.y = std::min(rounded_u32(y0), crop_height);
  // The size comes from the unrounded edges, then is held to what remains right of r.x; the limit
  // on r.x keeps that subtraction from wrapping. With a crop 100 wide, x0 95.5 and x1 100 give x
  // 96 and a rounded width of 5, cut to 4.
  r.width = std::min(saturating_u32(std::fmax(std::round(x1 - x0), 1.0f)), crop_width - r.x);
  r.height = std::min(saturating_u32(std::fmax(std::round(y1 - y0), 1.0f)), crop_height - r.y);
  return r;
}

float sharpness_eye_region(const media::Image& crop, const ml::FaceLandmarks& landmarks) {
  const media::Rect rect = eye_region(landmarks, crop.width, crop.height);
  const std::size_t n = static_cast<std::size_t>(rect.width) * rect.height;
  // Must come before the copy and the divisions by n, which is also the number of Laplacian
  // values.
  if (n == 0 || !crop.is_consistent()) return 0.0f;
  const auto grey = grey_of(media::crop(crop, rect));
  const auto values = laplacian(grey, rect.width, rect.height);

  double sum = 0.0;
  for (const auto v : values) sum += v;
  const double mean = sum / static_cast<double>(n);
  // A second pass, since the deviations need the finished mean. Two pixels side by side, 0 and 10,
  // filter to 10 and -10: mean 0, variance 100.
  double squares = 0.0;
  for (const auto v : values) {
    const double d = v - mean;
    squares = std::fma(d, d, squares);
  }
  return static_cast<float>(squares / static_cast<double>(n));
}

}  // namespace imaging::culling::signals
