#pragma once
// A RAW file's preview image: the smallest embedded JPEG that fills the
// preview cap, else the platform's RAW renderer, else a smaller embedded
// JPEG. The result is 8-bit RGB, upright, at most 1600 pixels on its longer
// side.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/image.hpp"
#include "imaging/media/preview_source.hpp"

namespace platform {
class RawRenderer;
}

namespace imaging::media::raw_decode {

/// Renders a RAW file: (path, max pixel size) to an upright RGB image whose
/// longer side is at most that size, or nothing.
using OsDecoder = std::function<std::optional<Image>(const std::filesystem::path&, std::uint32_t)>;

struct CandidateSplit {
  std::vector<PreviewCandidate> large;  // longer side at least the cap
  std::vector<PreviewCandidate> small;  // the rest
};

/// Splits `previews` at `cap`, keeping their order in each list.
CandidateSplit split_by_cap(const std::vector<PreviewCandidate>& previews, std::uint32_t cap);

/// The size `downscale_to_cap` gives an image of `size`: unchanged up to the
/// cap, else the longer side exactly 1600 and the other rounded half up in
/// integers, at least 1.
Size capped_size(Size size);

/// `image` with its longer side at most 1600.
base::Result<Image, errors::ImagingError> downscale_to_cap(const Image& image);

/// The first candidate that reads, decodes and fits the cap, turned by
/// `orientation`, with that candidate. Failures are logged and skipped.
std::optional<std::pair<Image, PreviewCandidate>> first_decodable(const std::vector<PreviewCandidate>& candidates,
                                                                  std::uint8_t orientation,
                                                                  const std::filesystem::path& path,
                                                                  const PreviewSource& source = default_preview_source());

/// The preview of the RAW file at `path`, with `os_decoder` as the platform
/// step.
base::Result<Image, errors::ImagingError> extract_raw_preview_with(const std::filesystem::path& path,
                                                           const OsDecoder& os_decoder,
                                                           const PreviewSource& source = default_preview_source());

/// `extract_raw_preview_with` `renderer` as the platform step; none skips it.
base::Result<Image, errors::ImagingError> extract_raw_preview(const std::filesystem::path& path,
                                                              const platform::RawRenderer* renderer);

}  // namespace imaging::media::raw_decode
