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

std::vector<std::uint8_t> resize_rgb(const media::Image& image, std::uint32_t width, std::uint32_t height) {
  const std::size_t bytes = static_cast<std::size_t>(width) * height * 3;
  if (image.is_consistent()) {
    auto resized = media::resize_triangle(image.channels == 3 ? image : media::to_rgb(image), width, height);
    if (resized) return std::move(resized).value().pixels;
  }
  LF_WARN("imaging::inference", "preprocess resize failed (" + std::to_string(image.width) + "x" +
                                    std::to_string(image.height) + " -> " + std::to_string(width) + "x" +
                                    std::to_string(height) + "); using zero tensor");
  return std::vector<std::uint8_t>(bytes, 0);
}

std::vector<float> to_nchw_f32(std::span<const std::uint8_t> rgb, std::uint32_t width, std::uint32_t height,
                               ChannelTransform transform) {
  const std::size_t plane = static_cast<std::size_t>(width) * height;
  std::vector<float> out(plane * 3, 0.0f);
  // A short buffer fills what it holds; the rest stays 0.
  const std::size_t pixels = std::min(plane, rgb.size() / 3);
  for (std::size_t i = 0; i < pixels; ++i)
    for (std::size_t c = 0; c < 3; ++c) out[c * plane + i] = transform(rgb[i * 3 + c], c);
  return out;
}

}  // namespace imaging::culling::ml
