#pragma once
// The cull of one engagement: every photo the photographer has not decided
// by hand gets a verdict, one student bucket after another, each bucket
// written in one transaction and reported.
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/cull_summary.hpp"
#include "imaging/culling/events.hpp"
#include "imaging/culling/run_claim.hpp"
#include "imaging/culling/signal_function.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "lib/app_state.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::culling {

/// Student buckets by key (the student id, "unknown" for a bucketed row
/// without one), each in listing order; the keys sort as bytes.
using BucketMap = std::map<std::string, std::vector<cache::manifest::PhotoRow>>;

struct Partition {
  BucketMap buckets;
  std::vector<cache::manifest::PhotoRow> unassigned;  // listing order
};

/// Drops manually decided rows; the rest by bucket confidence.
Partition partition_photos(std::vector<cache::manifest::PhotoRow> rows);

/// What the unassigned pass decided before the buckets.
struct UnassignedCounts {
  std::uint64_t photos = 0;
  std::uint64_t rejected = 0;
  std::uint64_t undecided = 0;
};

/// The buckets in key order, the cancel flag read before each; the per-photo
/// work is `signal_function`. `vlm` is the re-ranker when one is loaded
/// (never in this system).
base::Result<CullSummary, errors::ImagingError> run_bucket_loop(
    std::string_view engagement_id, const BucketMap& buckets, const UnassignedCounts& unassigned,
    const signals::ScoringProfile& profile, const cache::manifest::Manifest& manifest,
    const SignalFunction& signal_function, const models::LoadedVlmRanker* vlm, lib::AppState& state,
    CullEventSink& sink, std::chrono::steady_clock::time_point start, const RunClaim* claim = nullptr);

/// The whole run, on the calling (blocking-pool) thread with its one open
/// manifest: budget and tier, the four model pools, the unassigned pass,
/// then the bucket loop. `claim`: the application's claim of the engagement
/// (run_claim.hpp); none for the tools.
base::Result<CullSummary, errors::ImagingError> run_cull_pipeline(std::string_view engagement_id,
                                                                  const signals::ScoringProfile& profile,
                                                                  const cache::manifest::Manifest& manifest,
                                                                  const CullModelPaths& paths, lib::AppState& state,
                                                                  CullEventSink& sink,
                                                                  const RunClaim* claim = nullptr);

/// The cull over a caller's own per-photo function: no budget, no tier, no
/// model loading and no unassigned pass (photos outside every student bucket
/// keep their decision; the run's totals start at zero), then the bucket
/// loop with the caller's sink and re-ranker. The whole run is timed as
/// "cull.pipeline_total". Never claimed: the corpus tools' engagements have
/// no state row.
base::Result<CullSummary, errors::ImagingError> run_cull_pipeline_with_signal_fn(
    std::string_view engagement_id, const signals::ScoringProfile& profile, const cache::manifest::Manifest& manifest,
    lib::AppState& state, CullEventSink& sink, const SignalFunction& signal_function,
    const models::LoadedVlmRanker* vlm);

}  // namespace imaging::culling
