/*
 * Runs a cull from the listed photo rows to stored verdicts and a summary. Both pipeline entry
 * points list and partition the rows, then hand the buckets to the same loop; they differ in where
 * the per-photo signal function comes from and in whether unassigned photos are judged first. The
 * loop processes, writes and reports one bucket before it starts the next, so a run that stops
 * early leaves the earlier buckets written. Cancellation travels as an ordinary error of its own
 * kind, accompanied by an event to the sink.
 */
#include "imaging/culling/run.hpp"

#include <chrono>
#include <cstdio>

#include "cache/manifest/photos.hpp"
#include "imaging/culling/bucket.hpp"
#include "imaging/culling/ml/runtime_resources.hpp"
#include "imaging/culling/ml/tier_detection.hpp"
#include "imaging/culling/timed_call.hpp"
#include "imaging/culling/unassigned.hpp"
#include "imaging/timing.hpp"
#include "logging/log.hpp"

namespace imaging::culling {
namespace {

constexpr const char* k_target = "imaging::culling";

using cache::manifest::BucketConfidence;
using cache::manifest::PhotoRow;

// The one place a run asks whether it should stop: a cancel request, or a
// claim that is no longer the engagement's.
bool cancel_requested(const lib::AppState::CancelFlag& flag, const RunClaim* claim) {
  // The claim is asked only while the flag is clear, and a run without a claim can be stopped by
  // the flag alone.
  return flag->load() || (claim != nullptr && !claim->current());
}

// Pairs the event with the error, so that neither cancel exit of the loop can send one without the
// other. `completed` counts buckets already written, not the one being abandoned.
base::Failure<errors::ImagingError> report_cancelled(CullEventSink& sink, std::string_view engagement_id,
                                                     std::uint64_t completed) {
  sink.cancelled(CullCancelledEvent{std::string(engagement_id), completed});
  return base::fail(errors::ImagingError(errors::ImagingError::PipelineCancelled{}));
}

std::string flag_text(bool value) { return value ? "true" : "false"; }

// Fixed notation needs at most 43 characters for a finite float (sign, 39 digits, point, two
// decimals), so the buffer holds any value. 0.5 becomes "0.50".
std::string two_decimals(float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.2f", static_cast<double>(value));
  return text;
}

bool is_cancelled(const errors::ImagingError& error) {
  return error.kind() == errors::ImagingErrorKind::PipelineCancelled;
}

// A negative count is cut to zero before the cast, which would otherwise wrap it to a huge
// unsigned number.
std::uint64_t elapsed_ms_since(std::chrono::steady_clock::time_point start) {
  const auto elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return elapsed.count() < 0 ? 0 : static_cast<std::uint64_t>(elapsed.count());
}

// Running sums of one bucket loop. `completed` and `reshoot_buckets` count buckets, `low_coverage`
// holds bucket keys, and the verdict counts also include what the unassigned pass decided.
struct RunTotals {
  std::uint64_t kept = 0;
  std::uint64_t rejected = 0;
  std::uint64_t undecided = 0;
  std::uint64_t failed = 0;
  std::uint64_t reshoot_buckets = 0;
  std::uint64_t completed = 0;
  std::vector<std::string> low_coverage;
};

}  // namespace

Partition partition_photos(std::vector<PhotoRow> rows) {
  Partition partition;
  for (auto& row : rows) {
    // Tested before the confidence, so a manually decided photo reaches neither list and no later
    // step of the run can overwrite its verdict.
    if (row.manually_decided) {
      LF_DEBUG(k_target, "photo " + row.id + " → skipped (manually decided verdict preserved)");
      continue;
    }
    const auto confidence = row.bucket_confidence;
    if (confidence == BucketConfidence::High || confidence == BucketConfidence::ManualOverride) {
      // The key is copied out of the row before the row is moved into the bucket. A bucket comes
      // into being only with its first row, so none made here is empty.
      std::string key = row.bucket_student_id.value_or("unknown");
      partition.buckets[std::move(key)].push_back(std::move(row));
    } else {
      partition.unassigned.push_back(std::move(row));
    }
  }
  return partition;
}

// A failure other than a cancel returns at once and sends no cancelled event. `start` comes from
// the caller, so the elapsed time also covers the work done before the loop.
base::Result<CullSummary, errors::ImagingError> run_bucket_loop(
    std::string_view engagement_id, const BucketMap& buckets, const UnassignedCounts& unassigned,
    const signals::ScoringProfile& profile, const cache::manifest::Manifest& manifest,
    const SignalFunction& signal_function, const models::LoadedVlmRanker* vlm, lib::AppState& state,
    CullEventSink& sink, std::chrono::steady_clock::time_point start, const RunClaim* claim) {
  const std::string id(engagement_id);
  // The map keeps its keys in byte order: the buckets run in that order.
  const std::uint64_t total = buckets.size();
  // One flag serves the whole loop and is also handed to process_bucket, which lets a request stop
  // the run in the middle of a bucket.
  const auto cancel = state.cancel_flag_for(engagement_id);
  RunTotals totals;
  // Seeds the totals with the unassigned pass, so the progress events include it from the first
  // bucket on: with 2 rejected there and 3 in the first bucket, the first event says 5. The pass
  // does not count as a completed bucket.
  totals.rejected = unassigned.rejected;
  totals.undecided = unassigned.undecided;
  std::uint64_t photos = unassigned.photos;

  for (const auto& [key, rows] : buckets) {
    if (cancel_requested(cancel, claim)) {
      LF_INFO(k_target, "engagement=" + id + " cancel flag set after " + std::to_string(totals.completed) + "/" +
                            std::to_string(total));
      return report_cancelled(sink, engagement_id, totals.completed);
    }
    LF_DEBUG(k_target,
             "engagement=" + id + " processing bucket=" + key + " photos=" + std::to_string(rows.size()));

    auto output = process_bucket(rows, profile, signal_function, vlm, cancel);
    if (!output) {
      // Only a cancel is turned into an event. Either way the current bucket has not been written
      // yet, because the write comes after this step.
      if (!is_cancelled(output.error())) return base::fail(std::move(output).error());
      LF_INFO(k_target, "engagement=" + id + " cancel flag set mid-bucket (" + std::to_string(totals.completed) +
                            "/" + std::to_string(total) + " complete)");
      return report_cancelled(sink, engagement_id, totals.completed);
    }
    const auto& bucket = output.value();
    // Done before the write, while the decisions exist only in memory.
    assert_one_keeper_per_burst(bucket.decisions, bucket.burst_writes);

    // The timing entry is labelled with the bucket's first photo. partition_photos makes no empty
    // bucket, but this function accepts any map, and front() on an empty vector is undefined.
    const std::string item = rows.empty() ? "-" : rows.front().id;
    auto counts = timed_call(item, "cull.write_verdicts", [&] {
      return write_verdicts(bucket.results, bucket.decisions, bucket.burst_writes, manifest, claim);
    });
    // Returning before the sums are touched keeps the totals to buckets whose write succeeded.
    if (!counts) return base::fail(std::move(counts).error());

    const auto& written = counts.value();
    const bool low_coverage = bucket.decisions.low_coverage;
    // The verdict counts are those the write returned, not the sizes of the decision lists.
    totals.kept += written.kept;
    totals.rejected += written.rejected;
    totals.undecided += written.undecided;
    totals.failed += bucket.failed;
    if (bucket.reshoot) ++totals.reshoot_buckets;
    if (low_coverage) totals.low_coverage.push_back(key);
    ++totals.completed;
    photos += rows.size();

    // Sent after the write, so a reported bucket is already stored. The counts are those of the
    // run so far, while the last field names this bucket and only when its coverage is low.
    sink.progress(CullProgressEvent{std::string(engagement_id), totals.completed, total, "writing", totals.kept,
                                    totals.rejected, totals.undecided, totals.reshoot_buckets,
                                    low_coverage ? std::optional<std::string>(key) : std::nullopt});
    LF_DEBUG(k_target,
             "engagement=" + id + " bucket=" + key + " done: kept=" + std::to_string(written.kept) +
                 " rejected=" + std::to_string(written.rejected) + " undecided=" + std::to_string(written.undecided) +
                 " reshoot=" + flag_text(bucket.reshoot) + " low_coverage=" + flag_text(low_coverage));
  }

  // The values are matched to the fields of CullSummary by position, so a change of order there
  // must be repeated here. The low-coverage list is moved out, which is why the log below reads it
  // from the summary.
  CullSummary summary{totals.completed, photos,          totals.kept,
                      totals.rejected,  totals.undecided, totals.failed,
                      totals.reshoot_buckets, std::move(totals.low_coverage), elapsed_ms_since(start)};
  LF_INFO(k_target, "cull pipeline complete: engagement=" + id + " buckets=" + std::to_string(summary.buckets) +
                        " photos=" + std::to_string(summary.photos) + " kept=" + std::to_string(summary.kept) +
                        " rejected=" + std::to_string(summary.rejected) +
                        " undecided=" + std::to_string(summary.undecided) + " failed=" + std::to_string(summary.failed) +
                        " reshoot_buckets=" + std::to_string(summary.reshoot_buckets) +
                        " low_coverage_buckets=" + std::to_string(summary.low_coverage_buckets.size()) +
                        " elapsed_ms=" + std::to_string(summary.elapsed_ms));
  return summary;
}

base::Result<CullSummary, errors::ImagingError> run_cull_pipeline(std::string_view engagement_id,
                                                                  const signals::ScoringProfile& profile,
                                                                  const cache::manifest::Manifest& manifest,
                                                                  const CullModelPaths& paths, lib::AppState& state,
                                                                  CullEventSink& sink, const RunClaim* claim) {
  // Taken before the models are loaded, so the summary's elapsed time includes loading them.
  const auto start = std::chrono::steady_clock::now();
  const auto budget = timed_call(engagement_id, "cull.budget_detect", [] { return ml::ResourceBudget::detect(); });
  const auto tier = ml::detect_tier().tier;
  LF_INFO(k_target, "cull pipeline starting: engagement=" + std::string(engagement_id) + " profile=" + profile.name +
                        " tier=" + std::string(ml::tier_text(tier)) +
                        " memory_budget=(total=" + std::to_string(budget.total_gb) +
                        " GB, available=" + std::to_string(budget.available_gb) +
                        " GB, fraction=" + two_decimals(budget.fraction) +
                        ") session_pool_size=" + std::to_string(budget.session_pool_size));

  // Budget and tier are inputs here, hence detected first. Loading precedes every write of this
  // function, so a model that fails to load ends the run with all verdicts as they were.
  auto loaded = models::load_models(paths, budget, tier, state, engagement_id);
  if (!loaded) return base::fail(std::move(loaded).error());
  const auto& models = loaded.value();

  auto listed = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!listed) return base::fail(errors::ImagingError(std::move(listed).error()));
  auto partition = partition_photos(std::move(listed).value());

  // The logged total leaves out manually decided photos, which the partition has dropped: buckets
  // of 3 and 4 with 2 unassigned give 9.
  std::uint64_t bucketed = 0;
  for (const auto& [key, rows] : partition.buckets) bucketed += rows.size();
  LF_INFO(k_target, "engagement=" + std::string(engagement_id) +
                        " total_photos=" + std::to_string(bucketed + partition.unassigned.size()) +
                        " unassigned=" + std::to_string(partition.unassigned.size()));

  // Runs before the loop because its counts seed the loop's totals. A failure here ends the run
  // before any bucket is processed.
  auto decided = process_unassigned(partition.unassigned, models.detector, manifest, claim);
  if (!decided) return base::fail(std::move(decided).error());

  const FaceModels face_models{models.detector, models.landmarker, models.eye_state, models.expression};
  // The lambda holds `face_models` by reference, so that object and the loaded models must outlive
  // every call. They do, since the loop finishes before this function returns.
  const SignalFunction signal_function = [&face_models](const PhotoRow& row, const media::Image* image,
                                                        const signals::ScoringProfile& scoring) {
    return run_face_stack(row, image, face_models, scoring);
  };
  const UnassignedCounts unassigned{partition.unassigned.size(), decided.value().rejected,
                                    decided.value().undecided};
  // A missing re-ranker is passed on as a null pointer.
  return run_bucket_loop(engagement_id, partition.buckets, unassigned, profile, manifest, signal_function,
                         models.vlm ? &*models.vlm : nullptr, state, sink, start, claim);
}

base::Result<CullSummary, errors::ImagingError> run_cull_pipeline_with_signal_fn(
    std::string_view engagement_id, const signals::ScoringProfile& profile, const cache::manifest::Manifest& manifest,
    lib::AppState& state, CullEventSink& sink, const SignalFunction& signal_function,
    const models::LoadedVlmRanker* vlm) {
  const auto start = std::chrono::steady_clock::now();
  // Recorded when the run ends, whatever its outcome.
  const auto total_timer = timing::scope(engagement_id, "cull.pipeline_total");
  LF_INFO(k_target, "cull pipeline (signal-fn) starting: engagement=" + std::string(engagement_id) +
                        " profile=" + profile.name + " vlm=" + (vlm != nullptr ? "yes" : "no"));

  auto listed = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!listed) return base::fail(errors::ImagingError(std::move(listed).error()));
  const auto partition = partition_photos(std::move(listed).value());

  std::uint64_t bucketed = 0;
  for (const auto& [key, rows] : partition.buckets) bucketed += rows.size();
  LF_INFO(k_target, "engagement=" + std::string(engagement_id) +
                        " total_photos=" + std::to_string(bucketed + partition.unassigned.size()) +
                        " unassigned=" + std::to_string(partition.unassigned.size()) + " (signal-fn path)");

  // The unassigned photos are counted but nothing is decided for them. With 10 bucketed and 3
  // unassigned, the summary says 13 photos, while its verdict counts come from the 10 alone.
  const UnassignedCounts unassigned{partition.unassigned.size(), 0, 0};
  // The claim argument is left at its null default, so only the cancel flag can stop this run
  // early without an error.
  return run_bucket_loop(engagement_id, partition.buckets, unassigned, profile, manifest, signal_function, vlm, state,
                         sink, start);
}

}  // namespace imaging::culling
