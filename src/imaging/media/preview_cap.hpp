#pragma once
#include <cstdint>

namespace imaging::media {

/// The longer side of every preview image, whether taken from a RAW file or
/// written as a preview file.
inline constexpr std::uint32_t k_preview_cap = 1600;

}  // namespace imaging::media
