#pragma once
// A rectangle of an image copied out as an image of its own.
#include <cstdint>

#include "imaging/media/image.hpp"

namespace imaging::media {

struct Rect {
  std::uint32_t x = 0, y = 0, width = 0, height = 0;
  bool operator==(const Rect&) const = default;
};

/// The pixels of `rect` in `image`, with the image's channels. The rectangle
/// is first clipped to the image, so the copy never reads outside it; an
/// inconsistent image or an empty clipped rectangle gives an image without
/// pixels of the clipped size.
Image crop(const Image& image, Rect rect);

}  // namespace imaging::media
