/*
 * Turns bucketing results into JSON and limits how often progress is reported. nlohmann finds the
 * to_json overloads by argument type, and ordered_json keeps the keys in the order written. The
 * caller asks ProgressTracker::due and then calls send, which restarts both the photo count and
 * the clock.
 */
#include "imaging/bucketing/progress.hpp"

#include <nlohmann/json.hpp>

namespace imaging::bucketing {

void to_json(nlohmann::ordered_json& out, const BucketingSummary& summary) {
  out = nlohmann::ordered_json{
      {"photosProcessed", summary.photos_processed},
      {"photosAssignedHigh", summary.photos_assigned_high},
      {"photosUnassigned", summary.photos_unassigned},
      {"photosUnassignedOverlap", summary.photos_unassigned_overlap},
      {"photosSkippedManualOverride", summary.photos_skipped_manual_override},
  };
}

void to_json(nlohmann::ordered_json& out, const BucketProgressEvent& event) {
  out = nlohmann::ordered_json{
      {"engagementId", event.engagement_id},
      {"current", event.current},
      {"total", event.total},
  };
}

}  // namespace imaging::bucketing

namespace imaging::bucketing::progress {

ProgressTracker::ProgressTracker(BucketProgressSink& sink, std::string_view engagement_id, std::uint64_t total,
                                 Clock::time_point started)
    : sink_(sink), engagement_id_(engagement_id), total_(total), last_time_(started) {}

bool ProgressTracker::due(std::uint64_t visited, Clock::time_point now) const {
  // Also keeps the unsigned subtraction below from wrapping round.
  if (visited <= last_sent_) return false;
  // Either limit is enough, so slow photos still produce events by time. Before the first event
  // the time runs from `started`.
  return visited - last_sent_ >= k_photos_per_event || now - last_time_ >= k_event_interval;
}

void ProgressTracker::send(std::uint64_t current, Clock::time_point now) {
  sink_.emit_event(BucketProgressEvent{engagement_id_, current, total_});
  last_sent_ = current;
  last_time_ = now;
}

}  // namespace imaging::bucketing::progress
