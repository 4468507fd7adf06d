#pragma once
// Preview files: JPEGs of quality 85, at most 1600 pixels on the longer side,
// named by the content hash of their source.
#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/image.hpp"

namespace imaging::media::previews {

/// The preview size of an image of `size`: unchanged up to the cap, else
/// scaled by 1600 / longer side, each side rounded half away from zero, at
/// least 1.
Size preview_size(Size size);

/// The preview pixels of `image`, which stands for an image of `full` (the
/// same, or a reduced decode of it): RGB, resampled to `preview_size(full)`.
base::Result<Image, errors::ImagingError> make_preview(const Image& image, Size full);

/// `make_preview` of the image at its own size, encoded as JPEG.
base::Result<std::vector<std::uint8_t>, errors::ImagingError> encode_preview_from_dynamic_image(const Image& image);

/// JPEG bytes of quality 85 for preview pixels.
base::Result<std::vector<std::uint8_t>, errors::ImagingError> encode_preview_jpeg(const Image& preview);

/// Stores `bytes` as {previews}/{sha[0..2]}/{sha}.jpg unless that file exists
/// already, and returns its path.
base::Result<std::filesystem::path, errors::ImagingError> write_preview_bytes(std::span<const std::uint8_t> bytes,
                                                                     std::string_view sha,
                                                                     const std::filesystem::path& previews);

/// {folder}/{sha[0..2]}, created with missing parents; `FileIo` "sha256 prefix
/// unavailable" for a hash shorter than 2 characters.
base::Result<std::filesystem::path, errors::ImagingError> content_folder(const std::filesystem::path& folder,
                                                                std::string_view sha);

}  // namespace imaging::media::previews
