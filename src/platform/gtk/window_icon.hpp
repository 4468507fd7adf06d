#pragma once
// The default window icon: a retro camera on a dark grey rounded square,
// drawn at 32 by 32 pixels.
#include <array>
#include <cstdint>

namespace platform::gtk {

inline constexpr int k_icon_size = 32;

/// 8-bit RGBA rows, top row first; the corners are transparent.
using IconPixels = std::array<std::uint8_t, k_icon_size * k_icon_size * 4>;

const IconPixels& window_icon();

}  // namespace platform::gtk
