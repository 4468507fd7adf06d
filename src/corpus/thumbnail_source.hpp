#pragma once
// Pixels for a seeded photo's preview and thumbnail, decoded straight from
// its file (the corpus tools have no import pipeline to lean on).
#include <filesystem>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/media/image.hpp"

namespace corpus {

/// A RAW file (by extension) gives its embedded preview, upright and capped.
/// Any other file is decoded whole by the format its extension names (an
/// image-codec error otherwise) and then turned upright by its EXIF
/// orientation; EXIF that cannot be read leaves the pixels as decoded.
base::Result<imaging::media::Image, errors::ImagingError> load_image_for_thumbnail(
    const std::filesystem::path& path);

/// Pixels for a photo's preview and thumbnail, and the upright size they
/// stand for.
struct DerivativeSource {
  imaging::media::Image image;  // upright
  imaging::media::Size full;    // the upright size of the whole photo
};

/// As `load_image_for_thumbnail`, except that a JPEG is decoded at the
/// strongest DCT reduction whose result still covers both the preview and
/// the thumbnail of the photo (a fraction of a full decode's cost). `full`
/// is the photo's own upright size, which the derivative sizes follow.
base::Result<DerivativeSource, errors::ImagingError> load_image_for_derivatives(const std::filesystem::path& path);

}  // namespace corpus
