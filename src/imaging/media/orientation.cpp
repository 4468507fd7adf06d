#include "imaging/media/orientation.hpp"

#include <algorithm>
#include <cstring>
#include <utility>

namespace imaging::media {
namespace {

bool swaps_sides(std::uint8_t code) { return code >= 5 && code <= 8; }

// Maps each output pixel to its source pixel. For an output (x, y) of the
// turned image (width W, height H) and a source of width w, height h.
template <class SourceOf>
Image remap(const Image& in, std::uint32_t out_w, std::uint32_t out_h, SourceOf source_of) {
  const std::size_t c = in.channels;
  Image out{out_w, out_h, in.channels, std::vector<std::uint8_t>(in.pixels.size())};
  for (std::uint32_t y = 0; y < out_h; ++y) {
    std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * out_w * c;
    for (std::uint32_t x = 0; x < out_w; ++x) {
      const auto [sx, sy] = source_of(x, y);
      const std::uint8_t* src = in.pixels.data() + (static_cast<std::size_t>(sy) * in.width + sx) * c;
      std::memcpy(dst + static_cast<std::size_t>(x) * c, src, c);
    }
  }
  return out;
}

}  // namespace

Size oriented_size(Size size, std::uint8_t code) {
  return swaps_sides(code) ? Size{size.height, size.width} : size;
}

Image apply_orientation(Image image, std::uint8_t code) {
  if (code < 2 || code > 8 || image.width == 0 || image.height == 0) return image;
  const std::uint32_t w = image.width;
  const std::uint32_t h = image.height;
  using P = std::pair<std::uint32_t, std::uint32_t>;
  switch (code) {
    case 2: return remap(image, w, h, [&](std::uint32_t x, std::uint32_t y) { return P{w - 1 - x, y}; });
    case 3: return remap(image, w, h, [&](std::uint32_t x, std::uint32_t y) { return P{w - 1 - x, h - 1 - y}; });
    case 4: return remap(image, w, h, [&](std::uint32_t x, std::uint32_t y) { return P{x, h - 1 - y}; });
    // The turned image is h wide and w high.
    case 5: return remap(image, h, w, [&](std::uint32_t x, std::uint32_t y) { return P{y, x}; });
    case 6: return remap(image, h, w, [&](std::uint32_t x, std::uint32_t y) { return P{y, h - 1 - x}; });
    case 7: return remap(image, h, w, [&](std::uint32_t x, std::uint32_t y) { return P{w - 1 - y, h - 1 - x}; });
    case 8: return remap(image, h, w, [&](std::uint32_t x, std::uint32_t y) { return P{w - 1 - y, x}; });
    default: return image;
  }
}

}  // namespace imaging::media
