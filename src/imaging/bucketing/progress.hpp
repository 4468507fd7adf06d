#pragma once
// The totals of one bucketing pass, the payload of "bucket-progress" and the
// throttle that decides when a pass reports.
#include <nlohmann/json_fwd.hpp>

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/events.hpp"

namespace imaging::bucketing {

/// What one pass did. photos_processed = photos_assigned_high +
/// photos_unassigned + photos_skipped_manual_override.
struct BucketingSummary {
  std::uint64_t photos_processed = 0;
  std::uint64_t photos_assigned_high = 0;
  std::uint64_t photos_unassigned = 0;
  /// The part of `photos_unassigned` that fell into windows of two or more
  /// students.
  std::uint64_t photos_unassigned_overlap = 0;
  std::uint64_t photos_skipped_manual_override = 0;
  bool operator==(const BucketingSummary&) const = default;
};

/// Keys in field order, camelCase.
void to_json(nlohmann::ordered_json& out, const BucketingSummary& summary);

struct BucketProgressEvent {
  std::string engagement_id;
  std::uint64_t current = 0;  // photos visited so far
  std::uint64_t total = 0;    // photos the pass looks at
  bool operator==(const BucketProgressEvent&) const = default;
};

void to_json(nlohmann::ordered_json& out, const BucketProgressEvent& event);

}  // namespace imaging::bucketing

template <>
struct lib::EventPayload<lib::Event::BucketProgress> {
  using type = imaging::bucketing::BucketProgressEvent;
};

namespace imaging::bucketing::progress {

using BucketProgressSink = lib::EventSink<lib::Event::BucketProgress>;

/// Every 100 photos, or after 500 ms with at least one photo visited since
/// the last report: enough for a progress bar, few enough not to flood the
/// interface.
inline constexpr std::uint64_t k_photos_per_event = 100;
inline constexpr std::chrono::milliseconds k_event_interval{500};

/// The throttle of one pass's progress events; the sink is borrowed.
class ProgressTracker {
 public:
  using Clock = std::chrono::steady_clock;

  ProgressTracker(BucketProgressSink& sink, std::string_view engagement_id, std::uint64_t total,
                  Clock::time_point started = Clock::now());

  /// True when `visited` photos call for an event now.
  bool due(std::uint64_t visited, Clock::time_point now = Clock::now()) const;
  /// Reports `current` and remembers it, and the time, as the last event.
  void send(std::uint64_t current, Clock::time_point now = Clock::now());

 private:
  BucketProgressSink& sink_;
  std::string engagement_id_;
  std::uint64_t total_;
  std::uint64_t last_sent_ = 0;
  Clock::time_point last_time_;
};

}  // namespace imaging::bucketing::progress
