#include "imaging/culling/ml/inference.hpp"

#include <algorithm>
#include <array>
#include <string>

#include "imaging/media/resample.hpp"
#include "logging/log.hpp"

namespace imaging::culling::ml {
namespace {

constexpr std::array<float, 3> k_mean = {0.485f, 0.456f, 0.406f};
constexpr std::array<float, 3> k_std = {0.229f, 0.224f, 0.225f};

}  // namespace

float preprocess(std::uint8_t value, std::size_t) { return static_cast<float>(value); }

float preprocess_face_crop(std::uint8_t value, std::size_t channel) {
  const float unit = static_cast<float>(value) / 255.0f;
  return (unit - k_mean[channel]) / k_std[channel];
}

void resize_rgb_into(const media::Image& image, std::uint32_t width, std::uint32_t height,
                     std::vector<std::uint8_t>& rgb) {
  if (image.is_consistent()) {
    // An RGB image is resized where it is; only RGBA is converted first.
    auto resized = image.channels == 3 ? media::resize_triangle_into(image, width, height, rgb)
                                       : media::resize_triangle_into(media::to_rgb(image), width, height, rgb);
    if (resized) return;
  }
  LF_WARN("imaging::inference", "preprocess resize failed (" + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " -> " + std::to_string(width) + "x" +
                                    std::to_string(height) + "); using zero tensor");
  rgb.assign(static_cast<std::size_t>(width) * height * 3, 0);
}

std::vector<std::uint8_t> resize_rgb(const media::Image& image, std::uint32_t width, std::uint32_t height) {
  std::vector<std::uint8_t> rgb;
  resize_rgb_into(image, width, height, rgb);
  return rgb;
}

void to_nchw_f32_into(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                      ChannelTransform transform, std::vector<float>& out) {
  // A byte has 256 values per channel: the transform is asked once for each,
  // and the pixel loop becomes table lookups.
  std::array<std::array<float, 256>, 3> table{};
  for (std::size_t c = 0; c < 3; ++c)
    for (std::size_t v = 0; v < 256; ++v) table[c][v] = transform(static_cast<std::uint8_t>(v), c);
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  // Every value is written below, so a buffer of the right size is reused
  // as it is, without clearing it first.
  out.resize(plane * 3);
  const std::size_t pixels = std::min(plane, rgb.size() / 3);
  float* red = out.data();
  float* green = red + plane;
  float* blue = green + plane;
  const std::uint8_t* in = rgb.data();
  for (std::size_t i = 0; i < pixels; ++i, in += 3) {
    red[i] = table[0][in[0]];
    green[i] = table[1][in[1]];
    blue[i] = table[2][in[2]];
  }
  // A short buffer fills what it holds; the rest is 0.
  for (float* channel : {red, green, blue}) std::fill(channel + pixels, channel + plane, 0.0f);
}

std::vector<float> to_nchw_f32(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                               ChannelTransform transform) {
  std::vector<float> out;
  to_nchw_f32_into(rgb, width, height, transform, out);
  return out;
}

}  // namespace imaging::culling::ml
