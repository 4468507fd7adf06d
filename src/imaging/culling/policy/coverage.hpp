#pragma once
// The coverage report of one student bucket: whether the student has to be
// photographed again.
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "imaging/culling/policy/pick_policy.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"

namespace imaging::culling::policy {

struct CoverageReport {
  std::optional<std::string> reason;  // set only for a bucket without photos
  std::uint64_t size = 0;             // photos considered
  bool reshoot = false;               // true exactly when the bucket has no photo

  bool operator==(const CoverageReport&) const = default;
};

inline constexpr const char* k_no_photos_reason = "No photos captured for this student";

/// Pure. A bucket without photos is a reshoot; any other bucket is not.
CoverageReport generate_coverage_report(std::span<const ScoredPhoto> photos,
                                        const signals::CoverageThresholds& thresholds);

}  // namespace imaging::culling::policy
