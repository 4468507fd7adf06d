/*
 * Matches photos to students by time. run_bucketing_pass loads the cached rows, derives from them
 * an offset per camera body and the windows grouped by body, then picks the photos and decides
 * them one after another. For each photo effective_body chooses the body and offset,
 * corrected_instant shifts the capture time, and classify_photo looks for the windows that hold
 * the result. Rows are parsed before the first write, so a bad window stops the pass with no photo
 * changed. The groups point into the parsed windows, which have to stay in place until the loop
 * ends.
 */
#include "imaging/bucketing/pass.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "cache/manifest/buckets.hpp"
#include "cache/manifest/debug_text.hpp"
#include "cache/manifest/mobile_sessions.hpp"
#include "cache/manifest/photos.hpp"
#include "logging/log.hpp"

namespace imaging::bucketing {
namespace {

using base::time_fmt::Instant;
using cache::manifest::BucketConfidence;
using cache::manifest::buckets::BucketingCandidate;
using errors::ImagingError;

constexpr std::string_view k_log_target = "imaging::bucketing";
constexpr std::int64_t k_nanos_per_second = 1'000'000'000;

// The instants RFC 3339 text can name: 0000-01-01T00:00:00 up to the end of
// 9999-12-31.
const std::int64_t k_first_second = base::time_fmt::days_from_civil(0, 1, 1) * 86'400;
const std::int64_t k_last_second = base::time_fmt::days_from_civil(10'000, 1, 1) * 86'400 - 1;

// The windows of one camera body (or of none), in cache order.
struct WindowGroups {
  std::unordered_map<std::string, std::vector<const ParsedWindow*>> by_id;
  std::vector<const ParsedWindow*> without_id;

  const std::vector<const ParsedWindow*>* find(const std::optional<std::string>& id) const {
    // A photo without a body is matched against the windows without one, not against all windows.
    // A null result means that no window names this body.
    if (!id) return &without_id;
    const auto it = by_id.find(*id);
    return it == by_id.end() ? nullptr : &it->second;
  }
};

// Stores the addresses of the elements of `windows`: the vector must outlive the result and must
// not grow or be reordered meanwhile.
WindowGroups group_windows(const std::vector<ParsedWindow>& windows) {
  WindowGroups groups;
  for (const auto& w : windows) {
    if (w.camera_offset_id)
      groups.by_id[*w.camera_offset_id].push_back(&w);
    else
      groups.without_id.push_back(&w);
  }
  return groups;
}

// A later row of an id replaces an earlier one's offset.
std::unordered_map<std::string, double> offset_table(const std::vector<cache::manifest::MobileSessionCacheRow>& rows) {
  std::unordered_map<std::string, double> table;
  for (const auto& row : rows)
    if (row.camera_offset_id) table.insert_or_assign(*row.camera_offset_id, row.camera_offset_seconds);
  return table;
}

// An empty student with `overlap` false means that no window matched; with `overlap` true, windows
// of several students did.
struct Decision {
  std::optional<std::string> student_id;
  bool overlap = false;
};

// The students whose windows on the photo's body hold `t`.
Decision classify_photo(const WindowGroups& groups, const std::optional<std::string>& effective_id, Instant t) {
  std::vector<std::string_view> students;
  if (const auto* windows = groups.find(effective_id)) {
    // The end is exclusive, so with windows 10:00 to 10:05 and 10:05 to 10:10 a photo taken at
    // exactly 10:05 falls in the second alone and is no overlap.
    for (const ParsedWindow* w : *windows)
      if (w->start <= t && t < w->end) students.push_back(w->student_id);
  }
  // std::unique removes only neighbouring equals, hence the sort. Two overlapping windows of the
  // same student thus count once and still give that student.
  std::sort(students.begin(), students.end());
  students.erase(std::unique(students.begin(), students.end()), students.end());
  if (students.size() == 1) return {std::string(students.front()), false};
  return {std::nullopt, students.size() > 1};
}

// The body a photo is matched on and its offset in seconds.
std::pair<std::optional<std::string>, double> effective_body(const BucketingCandidate& photo,
                                                             const std::unordered_map<std::string, double>& offsets) {
  if (photo.camera_offset_id) {
    const auto it = offsets.find(*photo.camera_offset_id);
    // The photo keeps its own id even when no row knows it. Such an id has no windows either, so
    // the photo ends up unassigned.
    return {photo.camera_offset_id, it == offsets.end() ? 0.0 : it->second};
  }
  // A photo that names no body is taken to come from the only one known. If the rows hold just
  // body A with 2.5 seconds, it is matched on A's windows with that shift; with no body or several
  // there is no such choice, and it is matched unshifted on the windows without a body.
  if (offsets.size() == 1) return {offsets.begin()->first, offsets.begin()->second};
  return {std::nullopt, 0.0};
}

base::Result<std::vector<BucketingCandidate>, ImagingError> select_photos(const cache::manifest::Manifest& manifest,
                                                                         std::string_view engagement_id,
                                                                         const std::vector<std::string>& photo_ids) {
  std::vector<BucketingCandidate> photos;
  // Empty stands for the whole engagement, not for no photos. A caller with an empty result from
  // never_bucketed_photo_ids must therefore not pass it on when it wants nothing done.
  if (photo_ids.empty()) {
    auto all = cache::manifest::buckets::list_bucketing_candidates(manifest, engagement_id);
    if (!all) return base::fail(ImagingError(std::move(all).error()));
    photos = std::move(all).value();
  } else {
    for (const auto& id : photo_ids) {
      auto photo = cache::manifest::photos::get_photo(manifest, id);
      // Ids that yield no photo are left out, so the total reported later counts only photos
      // found. Listed photos keep the caller's order.
      if (photo && photo.value()) photos.push_back(cache::manifest::buckets::bucketing_candidate(*photo.value()));
    }
  }
  // A published photo's student belongs to the cloud gallery.
  std::erase_if(photos, [](const BucketingCandidate& p) { return p.published; });
  return photos;
}

std::string capture_and_body(const BucketingCandidate& photo) {
  return "[capture_time=" + photo.capture_time +
         ", camera_offset_id=" + cache::manifest::debug_optional(photo.camera_offset_id) + "]";
}

}  // namespace

base::Result<std::vector<ParsedWindow>, ImagingError> parse_windows(
    const std::vector<cache::manifest::MobileSessionCacheRow>& rows) {
  std::vector<ParsedWindow> windows;
  windows.reserve(rows.size());
  for (const auto& row : rows) {
    auto start = base::time_fmt::parse_rfc3339(row.window_start);
    if (!start)
      return base::fail(ImagingError(ImagingError::RawMetadataExtraction{"invalid window_start '" + row.window_start +
                                                                         "': " + start.error()}));
    auto end = base::time_fmt::parse_rfc3339(row.window_end);
    if (!end)
      return base::fail(ImagingError(
          ImagingError::RawMetadataExtraction{"invalid window_end '" + row.window_end + "': " + end.error()}));
    windows.push_back({row.student_id, row.camera_offset_id, start.value(), end.value()});
  }
  return windows;
}

std::int64_t offset_to_millis(double seconds) {
  // For example 0.0625 seconds is 62.5 milliseconds and becomes 63, and -0.0625 becomes -63.
  const double millis = std::round(seconds * 1000.0);  // halves away from zero
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it. Infinities are handled by those comparisons.
  if (std::isnan(millis)) return 0;
  // 2^63 is exact in a double; anything at or above it does not fit.
  constexpr double k_limit = 9'223'372'036'854'775'808.0;
  if (millis >= k_limit) return std::numeric_limits<std::int64_t>::max();
  // Strictly less, because -2^63 itself fits in the result type.
  if (millis < -k_limit) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(millis);
}

std::optional<Instant> corrected_instant(Instant capture, std::int64_t millis) {
  // 128 bits hold any 64-bit second count plus any 64-bit millisecond shift.
  const __int128 nanos = static_cast<__int128>(capture.seconds) * k_nanos_per_second + capture.nanos +
                         static_cast<__int128>(millis) * 1'000'000;
  __int128 seconds = nanos / k_nanos_per_second;
  __int128 rest = nanos % k_nanos_per_second;
  // Division truncates toward zero, while the nanoseconds of an Instant are unsigned, so a
  // negative rest borrows one second. Second 0 moved by -1500 ms gives -1 and a rest of
  // -500,000,000, which becomes second -2 plus 500,000,000 ns.
  if (rest < 0) {
    rest += k_nanos_per_second;
    --seconds;
  }
  // Checked while still in 128 bits, which also guarantees that the narrowing below loses nothing.
  if (seconds < k_first_second || seconds > k_last_second) return std::nullopt;
  return Instant{static_cast<std::int64_t>(seconds), static_cast<std::uint32_t>(rest)};
}

base::Result<std::vector<std::string>, ImagingError> never_bucketed_photo_ids(const cache::manifest::Manifest& manifest,
                                                                             std::string_view engagement_id) {
  auto all = cache::manifest::buckets::list_bucketing_candidates(manifest, engagement_id);
  if (!all) return base::fail(ImagingError(std::move(all).error()));
  std::vector<std::string> ids;
  // A missing confidence is what marks a photo as untouched: the pass writes Unassigned even when
  // nothing matches, so photos it has tried do not show up here again.
  for (auto& photo : all.value())
    if (!photo.published && !photo.bucket_confidence) ids.push_back(std::move(photo.id));
  return ids;
}

base::Result<BucketingSummary, ImagingError> run_bucketing_pass(const cache::manifest::Manifest& manifest,
                                                                std::string_view engagement_id,
                                                                const std::vector<std::string>& photo_ids,
                                                                progress::BucketProgressSink& sink) {
  auto rows = cache::manifest::mobile_sessions::list_mobile_sessions(manifest, engagement_id);
  if (!rows) return base::fail(ImagingError(std::move(rows).error()));
  const auto offsets = offset_table(rows.value());
  auto windows = parse_windows(rows.value());
  if (!windows) return base::fail(std::move(windows).error());
  const WindowGroups groups = group_windows(windows.value());

  auto photos = select_photos(manifest, engagement_id, photo_ids);
  if (!photos) return base::fail(std::move(photos).error());
  const std::uint64_t total = photos.value().size();

  // One prepared update for the whole pass; each write still commits alone.
  auto writer = cache::manifest::buckets::BucketAssignmentWriter::prepare(manifest);
  if (!writer) return base::fail(ImagingError(std::move(writer).error()));

  BucketingSummary summary;
  // When the pass succeeds, this equals the skipped, high and unassigned counts added together;
  // the overlap count is a part of the unassigned one.
  summary.photos_processed = total;
  progress::ProgressTracker tracker(sink, engagement_id, total);
  std::uint64_t visited = 0;
  for (const BucketingCandidate& photo : photos.value()) {
    // Asked before the increment, so `visited` counts finished photos and no event goes out at 0.
    // It reaches at most total - 1 here, which leaves the closing event to the line after the
    // loop.
    if (tracker.due(visited)) tracker.send(visited);
    ++visited;

    if (photo.bucket_confidence == BucketConfidence::ManualOverride) {
      ++summary.photos_skipped_manual_override;
      LF_DEBUG(k_log_target, "photo " + photo.id + " → skipped (manual override)");
      continue;
    }

    // Stays empty when the capture time does not parse or the shifted time leaves the year range.
    // Such a photo counts as unassigned and does not fail the pass, unlike a window that does not
    // parse.
    Decision decision;
    if (const auto capture = base::time_fmt::parse_rfc3339(photo.capture_time)) {
      const auto [effective_id, offset_seconds] = effective_body(photo, offsets);
      if (const auto t = corrected_instant(capture.value(), offset_to_millis(offset_seconds)))
        decision = classify_photo(groups, effective_id, *t);
    }

    const BucketConfidence confidence =
        decision.student_id ? BucketConfidence::High : BucketConfidence::Unassigned;
    if (decision.student_id) {
      ++summary.photos_assigned_high;
      LF_DEBUG(k_log_target, "photo " + photo.id + " → student " + *decision.student_id + " (High) [capture_time=" +
                                 photo.capture_time + "]");
    } else if (decision.overlap) {
      ++summary.photos_unassigned;
      ++summary.photos_unassigned_overlap;
      LF_WARN(k_log_target, "photo " + photo.id + " → unassigned: overlapping session windows on same body " +
                                capture_and_body(photo) + " — fix session overlap on mobile");
    } else {
      ++summary.photos_unassigned;
      LF_DEBUG(k_log_target, "photo " + photo.id + " → unassigned (Unassigned) " + capture_and_body(photo));
    }
    // Written for unmatched photos as well, so that a student from an earlier pass does not remain
    // when the windows no longer match.
    auto written = writer->write(photo.id, decision.student_id, confidence);
    if (!written) return base::fail(ImagingError(std::move(written).error()));
  }
  // Sent whether or not an event is due, so a completed pass ends with current equal to total. A
  // pass without photos sends nothing.
  if (total > 0) tracker.send(total);
  return summary;
}

}  // namespace imaging::bucketing
