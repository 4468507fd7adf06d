#pragma once
// Decoded pixels: 8 bits per sample, rows top to bottom, packed without gaps.
#include <cstddef>
#include <cstdint>
#include <vector>

namespace imaging::media {

struct Size {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const Size&) const = default;
};

struct Image {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t channels = 3;  // 3: R, G, B; 4: R, G, B, alpha
  std::vector<std::uint8_t> pixels;

  Size size() const { return {width, height}; }
  std::size_t row_bytes() const { return static_cast<std::size_t>(width) * channels; }
  /// True when `pixels` holds exactly width × height × channels bytes.
  bool is_consistent() const {
    return (channels == 3 || channels == 4) && pixels.size() == row_bytes() * height;
  }
};

/// The image as R, G, B: an alpha channel is dropped, not blended.
Image to_rgb(Image image);

/// The image as R, G, B, alpha (opaque when it had no alpha).
Image to_rgba(const Image& image);

}  // namespace imaging::media
