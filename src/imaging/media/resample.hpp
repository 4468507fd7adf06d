#pragma once
// Separable resampling whose kernel widens with the reduction factor, so
// that every source pixel contributes to a reduced image: Lanczos (a = 3) for
// pictures people look at, the triangle (bilinear) filter for model inputs.
#include <cstdint>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "imaging/media/image.hpp"

namespace imaging::media {

struct ResampleError {
  enum class Stage : std::uint8_t {
    Source,  // the pixels handed in do not form an image
    Resize,  // the requested size cannot be made
  };
  Stage stage;
  std::string text;
};

/// `source` resampled to `width` × `height` in two separable passes. An image
/// with alpha is resampled with its colours multiplied by alpha, and divided
/// again afterwards, so that transparent pixels lend no colour.
base::Result<Image, ResampleError> resize_lanczos3(const Image& source, std::uint32_t width, std::uint32_t height);

/// `resize_lanczos3` with the triangle filter (support 1 at scale 1).
base::Result<Image, ResampleError> resize_triangle(const Image& source, std::uint32_t width, std::uint32_t height);

/// The pixels of `resize_triangle` written into `pixels` (resized to fit, its
/// capacity kept), for a caller that resizes often to the same size; the
/// same errors, with `pixels` then unspecified.
base::Result<void, ResampleError> resize_triangle_into(const Image& source, std::uint32_t width,
                                                       std::uint32_t height, std::vector<std::uint8_t>& pixels);

}  // namespace imaging::media
