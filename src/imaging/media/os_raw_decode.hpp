#pragma once
// The platform's own rendering of a RAW file, used when no embedded preview
// is large enough.
#include <cstdint>
#include <filesystem>
#include <optional>

#include "imaging/media/image.hpp"

namespace platform {
class RawRenderer;
}

namespace imaging::media::os_raw_decode {

/// True when a rendered image of `size`, asked for at `max_pixel_size`, is
/// usable: each side in 1..min(2 × max_pixel_size, 16384).
bool is_usable_size(Size size, std::uint32_t max_pixel_size);

/// The RAW file rendered by `renderer` with its own orientation applied,
/// longer side at most `max_pixel_size`, as 8-bit RGB; nothing (after a
/// warning) when it cannot be rendered or the result is unusable.
std::optional<Image> decode_preview(const platform::RawRenderer& renderer, const std::filesystem::path& path,
                                    std::uint32_t max_pixel_size);

}  // namespace imaging::media::os_raw_decode
