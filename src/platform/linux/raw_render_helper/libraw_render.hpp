#pragma once
// LibRaw's rendering of one RAW file, in the calling process. The program
// runs it only inside the RAW render helper, where a crash, a hang or a wild
// write costs that one file; it stays callable here for the helper itself and
// to measure what the isolation costs.
#include <cstdint>
#include <span>
#include <string>

#include "base/result.hpp"
#include "platform/raw_renderer.hpp"

namespace platform::linux::raw_render {

/// The RAW file in `file` demosaiced to sRGB, upright, its longer side at most
/// `max_pixel_size` (0: the rendered size). Raw data that LibRaw reports as
/// damaged, that runs past the end of `file`, or that holds one value
/// throughout (what a placeholder or an unread strip leaves) is an error, so
/// that no part of the image is made up.
base::Result<RenderedRaw, std::string> render_bytes(std::span<const std::uint8_t> file,
                                                    std::uint32_t max_pixel_size);

/// `render_bytes` over the regular file open at `fd`, mapped read-only.
base::Result<RenderedRaw, std::string> render_fd(int fd, std::uint32_t max_pixel_size);

}  // namespace platform::linux::raw_render
