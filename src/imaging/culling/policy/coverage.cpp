#include "imaging/culling/policy/coverage.hpp"

namespace imaging::culling::policy {

CoverageReport generate_coverage_report(std::span<const ScoredPhoto> photos,
                                        const signals::CoverageThresholds& /*thresholds*/) {
  // The per-signal thresholds are carried for a finer verdict; today a bucket
  // needs a reshoot only when it holds no photo at all.
  if (photos.empty()) return CoverageReport{std::string(k_no_photos_reason), 0, true};
  return CoverageReport{std::nullopt, photos.size(), false};
}

}  // namespace imaging::culling::policy
