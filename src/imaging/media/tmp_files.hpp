#pragma once
// The derivatives (previews, thumbnails) are written through a temporary
// sibling and renamed into place without a flush: a reader never sees half a
// file, and a file lost to a crash is made again from its source.
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/io_error.hpp"
#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/image.hpp"

namespace imaging::media {

/// Writes `bytes` to a temporary sibling (see `base::temp_sibling`) and
/// renames it onto `target`. The temporary file is removed after any failure.
base::Result<void, base::IoError> write_bytes_atomic(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes);

/// Encodes `image` as JPEG of quality 75 (alpha dropped) into a temporary
/// sibling and renames it onto `target`. Creating, encoding and writing fail
/// with `ImageCodec`, closing and the rename with `FileIo`; the temporary file
/// is removed after any failure.
base::Result<void, errors::ImagingError> write_via_tmp(const std::filesystem::path& target, const Image& image);

}  // namespace imaging::media
