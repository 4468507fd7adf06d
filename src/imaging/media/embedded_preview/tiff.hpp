#pragma once
// The IFD walk of TIFF-structured RAW files (and of the TIFF block inside a
// CR3): finds embedded JPEG locations without reading any image data.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/byte_reader.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/embedded_preview/types.hpp"

namespace imaging::media::embedded_preview::tiff {

/// Standard TIFF (magic 42), Panasonic RW2 (85) or Olympus ORF ("RO"/"RS").
enum class Variant : std::uint8_t { Standard, Orf, Rw2 };

/// Byte order, variant and first IFD of a TIFF header's first 8 bytes, when
/// they are one.
struct Header {
  ByteOrder order;
  Variant variant;
  std::uint32_t first_ifd;
};
std::optional<Header> parse_header(std::span<const std::uint8_t> first8);

struct Scan {
  std::vector<JpegLoc> candidates;  // of all IFDs, in processing order
  std::optional<JpegLoc> jpg_from_raw;
  Variant variant = Variant::Standard;
  ByteOrder order = ByteOrder::Little;
  std::uint8_t orientation = 1;  // of the first IFD; 1 when absent
};

/// Walks the IFD tree with the walk's limits (see `ifd::Walker`), following
/// each IFD's chain and its SubIFDs entries. Fails only on the header or the
/// first IFD; a bad later IFD is skipped.
base::Result<Scan, errors::ImagingError> scan(const ByteSource& source);

}  // namespace imaging::media::embedded_preview::tiff
