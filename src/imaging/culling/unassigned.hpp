#pragma once
// The photos without a student: no pick policy, only a face-presence
// verdict (no face: rejected; a face: left for review), each written at once.
#include <cstdint>
#include <span>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/ml/face_detection.hpp"
#include "imaging/culling/ml/inference.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::culling {

struct UnassignedVerdicts {
  std::uint64_t rejected = 0;
  std::uint64_t undecided = 0;

  bool operator==(const UnassignedVerdicts&) const = default;
};

/// Decides the rows one after another on the calling thread. Stops at the
/// first photo whose preview does not decode (`ImageCodec`), whose detection
/// fails, or whose verdict cannot be written (`ManifestFailure`); the photos
/// before it keep their new verdicts.
base::Result<UnassignedVerdicts, errors::ImagingError> process_unassigned(
    std::span<const cache::manifest::PhotoRow> rows, const ml::ModelHandle<ml::CenterFaceModel>& detector,
    const cache::manifest::Manifest& manifest);

}  // namespace imaging::culling
