#pragma once
// The IFD walk of TIFF-structured RAW files (and of the TIFF block inside a
// CR3): finds embedded JPEG locations without reading any image data.
#include <cstdint>
#include <optional>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/embedded_preview/bounded.hpp"
#include "imaging/media/embedded_preview/endian.hpp"
#include "imaging/media/embedded_preview/types.hpp"

namespace imaging::media::embedded_preview::tiff {

/// Standard TIFF (magic 42), Panasonic RW2 (85) or Olympus ORF ("RO"/"RS").
enum class Variant : std::uint8_t { Standard, Orf, Rw2 };

/// Byte order and variant of a TIFF header's first 4 bytes, when they are one.
struct Header {
  ByteOrder order;
  Variant variant;
};
std::optional<Header> parse_header(const std::uint8_t* first4);

/// What one IFD contributed during a walk.
struct IfdOut {
  std::vector<JpegLoc> candidates;
  std::vector<std::uint32_t> sub_ifds;
  std::uint32_t next_ifd = 0;  // 0 ends the chain
  std::optional<std::uint8_t> orientation;  // 1..8; first IFD only
  std::optional<JpegLoc> jpg_from_raw;      // tag 46; first IFD only
};

struct Scan {
  std::vector<JpegLoc> candidates;  // of all IFDs, in processing order
  std::optional<JpegLoc> jpg_from_raw;
  Variant variant = Variant::Standard;
  ByteOrder order = ByteOrder::Little;
  std::uint8_t orientation = 1;  // of the first IFD; 1 when absent
};

/// Walks the IFD tree: at most 32 IFDs, 1024 entries each, 16 sub-IFDs per
/// tag, sub-IFDs three levels deep; a cycle visits each IFD once. Fails only
/// on the header or the first IFD; a bad later IFD is skipped.
base::Result<Scan, errors::ImagingError> scan(const bounded::BoundedSource& source);

}  // namespace imaging::media::embedded_preview::tiff
