#pragma once
// Thumbnail files: JPEGs of quality 75, 256 pixels high, named by the content
// hash of their source.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/image.hpp"

namespace imaging::media::thumbnails {

inline constexpr std::uint32_t k_thumbnail_height = 256;
/// The widest thumbnail: an extreme panorama is fit into this width (and its
/// height shrinks below 256) rather than made wider than a grid can use or
/// JPEG can store.
inline constexpr std::uint32_t k_max_thumbnail_width = 16 * k_thumbnail_height;

/// The name (64 lowercase hexadecimal characters) under which the thumbnail
/// of the content `content_sha` is made before it takes its final name. Being
/// keyed by content, a file left by an interrupted run always shows the same
/// photo as the one it is reused for.
std::string cache_key_for(std::string_view content_sha);

/// The thumbnail size of an image of `size`: `height` high (at least 1) and
/// proportionally wide, rounded half away from zero, at least 1; fit into
/// `k_max_thumbnail_width` when wider.
Size thumbnail_size(Size size, std::uint32_t height);

/// Makes {folder}/{cache_key_for(content_sha)}.jpg from `image`, or returns
/// that path untouched when the file exists (left by an earlier run). The
/// image stands for one of size `full` (its own size when none): the
/// thumbnail's size is taken from `full`.
base::Result<std::filesystem::path, errors::ImagingError> generate_thumbnail(std::string_view content_sha, const Image& image,
                                                                    std::uint32_t height,
                                                                    const std::filesystem::path& folder,
                                                                    std::optional<Size> full = std::nullopt);

}  // namespace imaging::media::thumbnails
