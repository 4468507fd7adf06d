#pragma once
// What preview extraction needs from the RAW container inspector and the
// EXIF reader, as replaceable functions: the embedded JPEG renderings of a
// RAW file with the orientation they are shown in, the bytes of one of them,
// and the orientation a whole file records.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/embedded_preview/types.hpp"

namespace imaging::media {

/// One embedded JPEG stream that passed the structural check, with the frame
/// size of its start-of-frame segment.
using PreviewCandidate = embedded_preview::EmbeddedJpeg;

struct PreviewScan {
  std::vector<PreviewCandidate> previews;  // best (largest) first
  std::uint8_t orientation = 1;            // 1..8, of the embedded rendering
};

struct PreviewSource {
  /// Inspects a RAW container for its embedded previews.
  std::function<base::Result<PreviewScan, errors::ImagingError>(const std::filesystem::path&)> inspect;
  /// Reads the bytes of one candidate (at most 64 MiB).
  std::function<base::Result<std::vector<std::uint8_t>, errors::ImagingError>(const std::filesystem::path&,
                                                                      const PreviewCandidate&)>
      read_bytes;
  /// The orientation (1..8) the file's primary EXIF records; 1 when none.
  std::function<std::uint8_t(const std::filesystem::path&)> file_orientation;
};

/// The container inspector and the EXIF reader.
const PreviewSource& default_preview_source();

}  // namespace imaging::media
