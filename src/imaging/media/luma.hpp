#pragma once
// Grey from colour: the Rec. 709 luma of sRGB, on 8-bit samples.
#include <cstdint>

namespace imaging::media {

/// 0.2126 R + 0.7152 G + 0.0722 B, rounded to the nearest grey level.
constexpr std::uint8_t rec709_luma(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
  return static_cast<std::uint8_t>((2126u * r + 7152u * g + 722u * b + 5000u) / 10000u);
}

}  // namespace imaging::media
