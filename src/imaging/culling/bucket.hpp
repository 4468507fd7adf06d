#pragma once
// One student bucket decided and stored: previews decoded and scored on the
// data-parallel pool, ranked, clustered into bursts, judged by the pick
// policy, then written in a single transaction. A photo never fails its
// bucket: one that cannot be analysed goes to the photographer's review.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/culling/face_stack.hpp"
#include "imaging/culling/ml/eye_state.hpp"
#include "imaging/culling/models/model_set.hpp"
#include "imaging/culling/policy/pick_policy.hpp"
#include "imaging/culling/signal_function.hpp"
#include "imaging/culling/signals/face_signals.hpp"
#include "imaging/culling/signals/scoring.hpp"
#include "imaging/culling/signals/scoring_profile.hpp"
#include "lib/app_state.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::culling {

/// One photo's result inside its bucket.
struct PhotoPipelineResult {
  std::optional<double> score;  // the face stack's score when finite
  std::string photo_id;
  std::optional<std::string> face_signals_json;
  std::optional<signals::FaceSignals> signals;
  std::optional<ml::EyeState> eyes;
  bool analysis_complete = false;
};

struct BucketOutput {
  std::vector<PhotoPipelineResult> results;  // one per row, row order
  policy::CullDecisions decisions;
  std::vector<cache::manifest::BurstWrite> burst_writes;  // one per row when clustered, else empty
  std::uint64_t failed = 0;                               // photos that could not be analysed
  bool reshoot = false;
};

/// How the written rows of one bucket were decided.
struct VerdictCounts {
  std::uint64_t kept = 0;
  std::uint64_t rejected = 0;
  std::uint64_t undecided = 0;

  bool operator==(const VerdictCounts&) const = default;
};

/// One photo's analysis: its result, or why it could not be analysed.
using PhotoAttempt = base::Result<PhotoPipelineResult, errors::ImagingError>;

/// The result of a successful face stack call for `photo_id`.
PhotoPipelineResult pipeline_result(const std::string& photo_id, const FaceStackOutput& output);

/// Decides the bucket's photos. Fails only when the re-rank step fails
/// (`PipelineCancelled` included); `cancel` is handed to that step alone.
base::Result<BucketOutput, errors::ImagingError> process_bucket(std::span<const cache::manifest::PhotoRow> rows,
                                                                const signals::ScoringProfile& profile,
                                                                const SignalFunction& signal_function,
                                                                const models::LoadedVlmRanker* vlm,
                                                                const lib::AppState::CancelFlag& cancel);

struct RecoveredResults {
  std::vector<PhotoPipelineResult> results;  // row order
  std::uint64_t failed = 0;
};

/// Every failed attempt becomes a result with no score, no signals and an
/// incomplete analysis, after a warning; `attempts` is parallel to `rows`.
RecoveredResults recover_failed_results(std::span<const cache::manifest::PhotoRow> rows,
                                        std::vector<PhotoAttempt> attempts);

/// The pick policy's view of the ranked photos, in ranked order.
std::vector<policy::ScoredPhoto> build_scored_photos(std::span<const signals::RankedPhoto> ranked,
                                                     std::span<const PhotoPipelineResult> results);

/// Logs an error when a burst has more than one keeper; changes nothing.
void assert_one_keeper_per_burst(const policy::CullDecisions& decisions,
                                 std::span<const cache::manifest::BurstWrite> burst_writes);

/// The verdict row of each result, in result order: kept (rating 5) before
/// rejected (-1), anything else undecided (no rating).
std::vector<cache::manifest::CullVerdictRow> verdict_rows(std::span<const PhotoPipelineResult> results,
                                                          const policy::CullDecisions& decisions);

/// Writes the bucket in one transaction: every verdict row, and the burst
/// writes when at least one carries an index (otherwise the photos keep
/// their burst indices). `ManifestFailure` leaves every row as it was.
base::Result<VerdictCounts, errors::ImagingError> write_verdicts(std::span<const PhotoPipelineResult> results,
                                                                 const policy::CullDecisions& decisions,
                                                                 std::span<const cache::manifest::BurstWrite> burst_writes,
                                                                 const cache::manifest::Manifest& manifest);

}  // namespace imaging::culling
