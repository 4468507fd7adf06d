#pragma once
// Reading every photo's camera metadata again from its file, then bucketing
// the engagement anew with the refreshed capture times.
#include <string_view>

#include "base/result.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/bucketing/progress.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::bucketing {

/// Re-reads the metadata of each photo's staging file (RAW or JPEG by its
/// extension) and stores it; a photo whose file cannot be read, or whose
/// update fails, is logged and left as it was. Then runs the bucketing pass
/// over all photos. Only listing the photos and the pass can fail.
base::Result<BucketingSummary, errors::ImagingError> refresh_engagement_metadata_in(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id, progress::BucketProgressSink& sink);

}  // namespace imaging::bucketing
