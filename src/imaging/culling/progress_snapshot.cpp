/*
 * Stored photo rows go in and a progress snapshot or its JSON text comes out. A first pass over
 * the rows counts photos and verdicts per student bucket, a second over the buckets counts the
 * complete ones, and the status follows from both. Nothing is kept between calls, so each query
 * reflects the rows as listed at that moment.
 */
#include "imaging/culling/progress_snapshot.hpp"

#include <map>
#include <utility>

#include "cache/manifest/photos.hpp"

namespace imaging::culling {
namespace {

using cache::manifest::BucketConfidence;
using cache::manifest::CullDecision;

struct BucketTally {
  std::uint64_t counted = 0;
  std::uint64_t decided = 0;
};

// These are the same two confidences by which partition_photos in run.cpp forms its buckets; if
// the tests differed, progress would count photos the run treats as unassigned. Manually decided
// rows do count here, though the run skips them.
bool in_a_bucket(const cache::manifest::PhotoRow& row) {
  return row.bucket_confidence == BucketConfidence::High || row.bucket_confidence == BucketConfidence::ManualOverride;
}

}  // namespace

std::string_view to_text(CullProgressStatus status) {
  switch (status) {
    case CullProgressStatus::NotStarted: return "not_started";
    case CullProgressStatus::Running: return "running";
    case CullProgressStatus::Finished: return "finished";
  }
  return "not_started";  // unreachable for valid values
}

CullProgressSnapshot tally_progress(const std::vector<cache::manifest::PhotoRow>& rows) {
  CullProgressSnapshot snapshot;
  std::map<std::string, BucketTally, std::less<>> buckets;
  for (const auto& row : rows) {
    if (!in_a_bucket(row)) continue;
    auto& bucket = buckets[row.bucket_student_id.value_or("unknown")];
    ++bucket.counted;
    // A pending photo has raised only `counted`, which keeps its bucket incomplete: three photos
    // with one pending give counted 3, decided 2.
    if (row.cull_decision == CullDecision::Pending) continue;
    ++bucket.decided;
    if (row.cull_decision == CullDecision::Kept) ++snapshot.kept;
    if (row.cull_decision == CullDecision::Rejected) ++snapshot.rejected;
    if (row.cull_decision == CullDecision::Undecided) ++snapshot.review;
  }
  snapshot.total_buckets = buckets.size();
  for (const auto& [key, bucket] : buckets)
    if (bucket.decided == bucket.counted) ++snapshot.completed_buckets;

  // Without the test for zero buckets, an engagement with no bucketed photo would satisfy 0 == 0
  // and read as finished.
  if (snapshot.total_buckets > 0 && snapshot.completed_buckets == snapshot.total_buckets)
    snapshot.status = CullProgressStatus::Finished;
  else if (snapshot.kept + snapshot.rejected + snapshot.review == 0)
    snapshot.status = CullProgressStatus::NotStarted;
  else
    snapshot.status = CullProgressStatus::Running;
  return snapshot;
}

base::Result<CullProgressSnapshot, errors::ImagingError> derive_progress_snapshot(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id) {
  auto rows = cache::manifest::photos::list_by_engagement(manifest, engagement_id);
  if (!rows) return base::fail(errors::ImagingError(std::move(rows).error()));
  return tally_progress(rows.value());
}

std::string progress_reply_text(const std::optional<CullProgressSnapshot>& snapshot) {
  if (!snapshot) return "null";
  std::string out;
  out.reserve(128);  // room for any snapshot with counts below a billion
  // No escaping is needed: the status is one of three fixed words and the other values are
  // unsigned numbers.
  out += R"({"status":")";
  out += to_text(snapshot->status);
  out += R"(","completedBuckets":)" + std::to_string(snapshot->completed_buckets);
  out += R"(,"totalBuckets":)" + std::to_string(snapshot->total_buckets);
  out += R"(,"kept":)" + std::to_string(snapshot->kept);
  out += R"(,"rejected":)" + std::to_string(snapshot->rejected);
  out += R"(,"review":)" + std::to_string(snapshot->review);
  out += '}';
  return out;
}

}  // namespace imaging::culling
