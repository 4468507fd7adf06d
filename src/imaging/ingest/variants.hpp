#pragma once
// The two derived files of an imported photo: its preview and its thumbnail,
// both named by the SHA-256 of the source's bytes.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string_view>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/image.hpp"

namespace platform {
class RawRenderer;
}

namespace imaging::ingest::variants {

struct VariantPaths {
  std::filesystem::path thumbnail;
  std::filesystem::path preview;
};

/// How sources are turned into pixels.
struct SourceDecoding {
  /// The upright, capped preview image of a RAW file.
  std::function<base::Result<media::Image, errors::ImagingError>(const std::filesystem::path&)> raw_preview;
  /// The EXIF orientation (1..8) of a rendered image file; 1 when none.
  std::function<std::uint8_t(const std::filesystem::path&)> orientation;
};

/// The RAW preview extraction (with `renderer` as its platform step; none
/// skips that step) and the EXIF reader of this build.
SourceDecoding source_decoding(const platform::RawRenderer* renderer);

/// Writes {previews}/{sha[0..2]}/{sha}.jpg and {thumbnails}/{sha[0..2]}/{sha}.jpg
/// for the file at `source` whose content hash is `sha`, leaving either file
/// untouched when it exists, and returns (thumbnail, preview). RAW files give
/// their preview image; other images are decoded by their extension and
/// turned upright by their EXIF orientation.
base::Result<VariantPaths, errors::ImagingError> render_variants(const std::filesystem::path& source, std::string_view sha,
                                                         const std::filesystem::path& thumbnails,
                                                         const std::filesystem::path& previews,
                                                         const SourceDecoding& decoding);

}  // namespace imaging::ingest::variants
