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

}  // namespace corpus
