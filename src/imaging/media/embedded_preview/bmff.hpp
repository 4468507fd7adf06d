#pragma once
// The box walk of Canon CR3 files (ISO base media file format): the preview
// JPEG, the first sample of the first tracks, and the two EXIF blocks.
#include <array>
#include <cstdint>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/byte_source.hpp"
#include "imaging/media/embedded_preview/types.hpp"

namespace imaging::media::embedded_preview::bmff {

/// Boxes one walk may list, over all its levels together.
inline constexpr std::uint32_t k_box_budget = 4096;

/// One box as listed.
struct BoxHdr {
  std::uint64_t payload_start = 0;  // after the header, and after the user type of a uuid box
  std::uint64_t end = 0;            // one past the box's last byte
  std::array<char, 4> box_type{};
  bool is_uuid = false;
  std::array<std::uint8_t, 16> user_type{};  // meaningful only when is_uuid
};

struct Cr3Scan {
  std::vector<JpegLoc> candidates;  // in walk order, not yet validated
  std::vector<ExifBlob> exif_blobs;  // in walk order, always of the form Tiff
  std::uint8_t orientation = 1;
};

/// The sibling boxes in [start, end). Every box listed costs one from
/// `budget`, which all lists of one walk share. A box running past `end`
/// ends the list quietly when `lenient`, and is an error otherwise.
base::Result<std::vector<BoxHdr>, errors::ImagingError> list_boxes(const ByteSource& source, std::uint64_t start,
                                                                   std::uint64_t end, std::uint32_t& budget,
                                                                   bool lenient);

/// Walks a CR3 file. Fails only when the top-level list fails; any error
/// deeper drops just that branch.
base::Result<Cr3Scan, errors::ImagingError> scan(const ByteSource& source);

}  // namespace imaging::media::embedded_preview::bmff
