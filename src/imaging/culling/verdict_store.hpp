#pragma once
// The only places where a cull run writes verdicts: a student bucket's
// transaction, and one photo without a student. Any condition a run must
// meet to write at all belongs here, so that it holds for every write.
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::culling {

/// The bucket's verdict rows and burst writes in one transaction; on failure
/// nothing of the bucket changes (`ManifestFailure`).
base::Result<void, errors::ImagingError> store_bucket_verdicts(const cache::manifest::Manifest& manifest,
                                                               const std::vector<cache::manifest::CullVerdictRow>& rows,
                                                               const std::vector<cache::manifest::BurstWrite>& bursts);

/// The face-presence verdict of one photo without a student, score and
/// signals cleared, in a statement of its own (`ManifestFailure`).
base::Result<void, errors::ImagingError> store_unassigned_verdict(const cache::manifest::Manifest& manifest,
                                                                  std::string_view photo_id,
                                                                  cache::manifest::CullDecision decision,
                                                                  std::optional<std::int64_t> xmp_rating);

}  // namespace imaging::culling
