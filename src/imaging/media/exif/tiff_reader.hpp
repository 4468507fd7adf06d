#pragma once
// Reads the primary image's EXIF fields from a bare TIFF structure.
#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/exif/exif.hpp"

namespace imaging::media::exif {

/// Parses a TIFF structure (magic 42) that starts at offset 0 of `source`:
/// IFD0 and its EXIF sub-IFD, walked within the limits of `ifd::Walker`.
/// Fails when the header or IFD0 cannot be read; a damaged EXIF sub-IFD is
/// left out, and so is a field whose value lies outside the data, is of an
/// unknown type, is larger than 64 KiB or would pass the walk's byte budget.
base::Result<Exif, ExifError> parse_tiff(const ByteSource& source);
base::Result<Exif, ExifError> parse_tiff(std::span<const std::uint8_t> bytes);

/// Parses the TIFF structure stored in [offset, offset + length) of `source`,
/// read into memory first (at most 16 MiB).
base::Result<Exif, ExifError> parse_tiff_block(const ByteSource& source, std::uint64_t offset, std::uint64_t length);

/// The text of a failed read, for an `ExifError`.
ExifError read_error(const errors::ImagingError& error);

}  // namespace imaging::media::exif
