#pragma once
// The platform's RAW renderer: the sensor data of a camera RAW file
// demosaiced into an sRGB image, the file's own orientation applied. Used
// only when a RAW file carries no embedded preview that is large enough.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "base/result.hpp"

namespace platform {

/// 8-bit R, G, B samples, rows top to bottom, packed without gaps.
struct RenderedRaw {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

class RawRenderer {
 public:
  virtual ~RawRenderer() = default;
  /// The RAW file at `path`, upright, its longer side at most
  /// `max_pixel_size`; the error says why it could not be rendered.
  virtual base::Result<RenderedRaw, std::string> render(const std::filesystem::path& path,
                                                        std::uint32_t max_pixel_size) const = 0;
};

}  // namespace platform
