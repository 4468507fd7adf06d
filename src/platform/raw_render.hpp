#pragma once
// The platform's RAW renderer: the sensor data of a camera RAW file
// demosaiced into an sRGB image, the file's own orientation applied.
#include <cstdint>
#include <filesystem>
#include <string>

#include "base/result.hpp"
#include "imaging/media/image.hpp"

namespace platform {

/// Renders the RAW file at `path` as 8-bit RGB, upright, with its longer side
/// at most `max_pixel_size`. The error says why it could not.
base::Result<imaging::media::Image, std::string> render_raw(const std::filesystem::path& path,
                                                            std::uint32_t max_pixel_size);

}  // namespace platform
