/*
 * Copies a clipped rectangle row by row into a new, tightly packed image.
 */
#include "imaging/media/image_crop.hpp"

#include <algorithm>
#include <cstring>

namespace imaging::media {

Image crop(const Image& image, Rect rect) {
  // The origin is clamped first so that the subtractions below cannot wrap. In an image 100 wide,
  // x 90 and width 20 give width 10; x 150 gives width 0.
  rect.x = std::min(rect.x, image.width);
  rect.y = std::min(rect.y, image.height);
  rect.width = std::min(rect.width, image.width - rect.x);
  rect.height = std::min(rect.height, image.height - rect.y);
  Image out{rect.width, rect.height, image.channels, {}};
  if (!image.is_consistent() || rect.width == 0 || rect.height == 0) return out;
  out.pixels.resize(out.row_bytes() * rect.height);
  const std::size_t row = out.row_bytes();
  for (std::uint32_t y = 0; y < rect.height; ++y)
    std::memcpy(out.pixels.data() + y * row,
                image.pixels.data() + (static_cast<std::size_t>(rect.y) + y) * image.row_bytes() +
                    static_cast<std::size_t>(rect.x) * image.channels,
                row);
  return out;
}

}  // namespace imaging::media
