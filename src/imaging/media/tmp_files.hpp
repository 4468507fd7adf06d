#pragma once
// Writing a file so that readers never see it half-written: the bytes go to a
// uniquely named sibling first, which is then renamed over the target.
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/io_error.hpp"
#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/image.hpp"

namespace imaging::media {

/// "{folder}/{name}.{pid}-{n}.tmp" beside `target`, n from a process-wide
/// counter that starts at 0; "cache" stands in for a missing name. Unique
/// among all writers of this process and, through the pid, of others.
std::filesystem::path unique_tmp_sibling(const std::filesystem::path& target);

/// Writes `bytes` to a temporary sibling and renames it onto `target`. A
/// failed write leaves the temporary file; a failed rename removes it.
base::Result<void, base::IoError> write_bytes_atomic(const std::filesystem::path& target,
                                                     std::span<const std::uint8_t> bytes);

/// Encodes `image` as JPEG of quality 75 (alpha dropped) into a temporary
/// sibling and renames it onto `target`. Creating, encoding and writing fail
/// with `ImageCodec`, the rename with `FileIo`; the temporary file is removed
/// after any failure.
base::Result<void, errors::ImagingError> write_via_tmp(const std::filesystem::path& target, const Image& image);

}  // namespace imaging::media
