/*
 * Computes the icon's colours position by position from simple shapes and keeps the result for the
 * life of the process, so later calls return the same array.
 */
#include "platform/gtk/window_icon.hpp"

namespace platform::gtk {
namespace {

struct Rgba {
  std::uint8_t r, g, b, a;
};

constexpr Rgba k_backdrop{0x33, 0x33, 0x36, 0xFF};
constexpr Rgba k_cream{0xF2, 0xE6, 0xC8, 0xFF};
constexpr Rgba k_brown{0x8A, 0x5A, 0x36, 0xFF};
constexpr Rgba k_black{0x12, 0x12, 0x12, 0xFF};
constexpr Rgba k_glass{0x3A, 0x3F, 0x4A, 0xFF};
constexpr Rgba k_red{0xE0, 0x30, 0x30, 0xFF};

// Measures from the nearest point of the inner square, so only the corners are cut. With radius 6,
// (0, 0) is measured from (6, 6): 72 exceeds 36, outside; (2, 2) gives 32, inside.
bool inside_rounded_square(int x, int y, int radius) {
  const int n = k_icon_size - 1;
  const int cx = x < radius ? radius : (x > n - radius ? n - radius : x);
  const int cy = y < radius ? radius : (y > n - radius ? n - radius : y);
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= radius * radius;
}

bool in_circle(int x, int y, int cx, int cy, int r) {
  const int dx = x - cx, dy = y - cy;
  return dx * dx + dy * dy <= r * r;
}

// The first match wins, so the tests run from front to back; the glass must precede the larger
// circle around it.
Rgba pixel(int x, int y) {
  if (!inside_rounded_square(x, y, 6)) return {0, 0, 0, 0};
  if (in_circle(x, y, 16, 18, 4)) return k_glass;                    // the lens's glass
  if (in_circle(x, y, 16, 18, 7)) return k_black;                    // the large lens
  if (x >= 22 && x <= 24 && y >= 12 && y <= 13) return k_red;        // the small light
  if (x >= 7 && x <= 12 && y >= 7 && y <= 9) return k_black;         // the viewfinder
  if (x >= 5 && x <= 26 && y >= 10 && y <= 13) return k_cream;       // the top
  if (x >= 5 && x <= 26 && y >= 14 && y <= 25) return k_brown;       // the body
  return k_backdrop;
}

IconPixels draw() {
  IconPixels pixels{};
  for (int y = 0; y < k_icon_size; ++y) {
    for (int x = 0; x < k_icon_size; ++x) {
      const auto p = pixel(x, y);
      // Four bytes per pixel, row by row: x = 1, y = 2 starts at (2 * 32 + 1) * 4 = 260.
      auto* out = &pixels[static_cast<std::size_t>((y * k_icon_size + x) * 4)];
      out[0] = p.r;
      out[1] = p.g;
      out[2] = p.b;
      out[3] = p.a;
    }
  }
  return pixels;
}

}  // namespace

const IconPixels& window_icon() {
  static const IconPixels pixels = draw();
  return pixels;
}

}  // namespace platform::gtk
