#pragma once
// EXIF inside HEIF images: the item of type "Exif" listed in the meta box.
#include <array>
#include <cstdint>

#include "base/result.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/exif/exif.hpp"

namespace imaging::media::exif {

/// True when the file type box at the start (whose first 12 bytes are
/// `head`) names a HEIF brand, as major or compatible brand.
bool is_heif(const ByteSource& source, const std::array<std::uint8_t, 12>& head);

/// Parses the TIFF structure of the Exif item; only items stored in one piece
/// at a file offset are read, as cameras and phones write them.
base::Result<Exif, ExifError> read_heif(const ByteSource& source);

}  // namespace imaging::media::exif
