/*
 * Serializes the two cull events under camelCase keys and forwards them from the sink to
 * lib::emit, where the template argument picks the event to send.
 */
#include "imaging/culling/events.hpp"

#include <nlohmann/json.hpp>

namespace imaging::culling {

void to_json(nlohmann::ordered_json& out, const CullProgressEvent& event) {
  out = nlohmann::ordered_json{
      {"engagementId", event.engagement_id},
      {"completedBuckets", event.completed_buckets},
      {"totalBuckets", event.total_buckets},
      {"currentPhase", event.current_phase},
      {"kept", event.kept},
      {"rejected", event.rejected},
      {"review", event.review},
      {"reshootBuckets", event.reshoot_buckets},
  };
  // Added after the initializer list so that an absent id leaves no key at all instead of a null;
  // when present, it is the last key.
  if (event.low_coverage_student_id) out["lowCoverageStudentId"] = *event.low_coverage_student_id;
}

void to_json(nlohmann::ordered_json& out, const CullCancelledEvent& event) {
  out = nlohmann::ordered_json{
      {"engagementId", event.engagement_id},
      {"completedBuckets", event.completed_buckets},
  };
}

void AppCullEventSink::progress(const CullProgressEvent& event) { lib::emit<lib::Event::CullProgress>(app_, event); }

void AppCullEventSink::cancelled(const CullCancelledEvent& event) {
  lib::emit<lib::Event::CullCancelled>(app_, event);
}

}  // namespace imaging::culling
