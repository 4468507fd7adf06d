/*
 * Passes verdicts on to the manifest's write functions and turns their errors into ImagingError,
 * so callers deal with one error type. A bucket goes out as a single atomic write of rows and
 * bursts, while a photo without a student is an update of its own.
 */
#include "imaging/culling/verdict_store.hpp"

#include <vector>

#include "cache/manifest/buckets.hpp"
#include "cache/manifest/verdicts.hpp"

namespace imaging::culling {

base::Result<void, errors::ImagingError> store_bucket_verdicts(const cache::manifest::Manifest& manifest,
                                                               const std::vector<cache::manifest::CullVerdictRow>& rows,
                                                               const std::vector<cache::manifest::BurstWrite>& bursts) {
  auto written = cache::manifest::buckets::write_bucket_verdicts_atomic(manifest, rows, bursts);
  if (!written) return base::fail(errors::ImagingError(std::move(written).error()));
  return {};
}

base::Result<void, errors::ImagingError> store_unassigned_verdict(const cache::manifest::Manifest& manifest,
                                                                  std::string_view photo_id,
                                                                  cache::manifest::CullDecision decision,
                                                                  std::optional<std::int64_t> xmp_rating) {
  // The two empty optionals are the score and the signals: a face check produces neither, and
  // passing them empty clears what an earlier run stored.
  auto written =
      cache::manifest::verdicts::update_cull_verdict(manifest, photo_id, std::nullopt, decision, xmp_rating, std::nullopt);
  if (!written) return base::fail(errors::ImagingError(std::move(written).error()));
  return {};
}

}  // namespace imaging::culling
