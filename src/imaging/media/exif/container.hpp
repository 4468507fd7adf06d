#pragma once
// Finds the EXIF of a photo file by its container: JPEG (APP1), TIFF (the
// file itself), PNG (eXIf), WebP (EXIF chunk) or HEIF (the Exif item).
#include <cstdint>
#include <filesystem>
#include <span>

#include "base/result.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/exif/exif.hpp"

namespace imaging::media::exif {

/// Detects the container from the first bytes of `source` and parses its
/// EXIF. Reads only what the container's structure points at; never reads
/// outside `source`.
base::Result<Exif, ExifError> read_container(const ByteSource& source);

/// The same over bytes in memory, such as the start of an embedded JPEG.
base::Result<Exif, ExifError> read_container(std::span<const std::uint8_t> bytes);

/// The same over a file, read through an 8 KiB window.
base::Result<Exif, ExifError> read_container_file(const std::filesystem::path& path);

}  // namespace imaging::media::exif
