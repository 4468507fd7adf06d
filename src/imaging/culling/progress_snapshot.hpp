#pragma once
// How far the verdicts of an engagement have got, read from the stored
// verdicts alone: the interface asks while a cull runs, after it, or before
// any cull at all.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::culling {

enum class CullProgressStatus : std::uint8_t { NotStarted, Running, Finished };

/// "not_started", "running" or "finished".
std::string_view to_text(CullProgressStatus status);

struct CullProgressSnapshot {
  CullProgressStatus status = CullProgressStatus::NotStarted;
  std::uint64_t completed_buckets = 0;
  std::uint64_t total_buckets = 0;
  std::uint64_t kept = 0;
  std::uint64_t rejected = 0;
  std::uint64_t review = 0;  // verdict "undecided"

  bool operator==(const CullProgressSnapshot&) const = default;
};

/// The snapshot of these rows. Photos without a student bucket (confidence
/// unassigned or none) take no part; a bucketed row without a student counts
/// in the bucket "unknown". A bucket is complete when none of its photos is
/// pending.
CullProgressSnapshot tally_progress(const std::vector<cache::manifest::PhotoRow>& rows);

/// `tally_progress` over every photo of the engagement.
base::Result<CullProgressSnapshot, errors::ImagingError> derive_progress_snapshot(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

/// The reply of the progress query: the snapshot's object with its keys in
/// order ("status", "completedBuckets", "totalBuckets", "kept", "rejected",
/// "review"), or the text null when there is none.
std::string progress_reply_text(const std::optional<CullProgressSnapshot>& snapshot);

}  // namespace imaging::culling
