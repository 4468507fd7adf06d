#pragma once
// The derivatives (previews, thumbnails) are written through a temporary
// sibling and renamed into place without a flush: a reader never sees half a
// file, and a file lost to a crash is made again from its source.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string_view>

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

/// The process id in a temporary sibling's name "{name}.{pid}-{n}.tmp", or
/// none when `file_name` is not such a name.
std::optional<int> temporary_owner(std::string_view file_name);

/// Removes the temporary siblings that writers which are no longer running
/// left in the derivative folder `folder` (previews or thumbnails) and its
/// sub-folders. A temporary of this process or of a running one may still be
/// in use and stays; the finished files are not touched.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace imaging::media
