#pragma once
// The bucketing pass: each photo's capture time, corrected by its camera
// body's clock offset, is matched against the cached session windows; a
// photo inside the windows of exactly one student goes to that student with
// confidence high, every other photo is left unassigned. Manual overrides
// and published photos are left alone.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "base/time_fmt.hpp"
#include "cache/manifest/types.hpp"
#include "errors/imaging_error.hpp"
#include "imaging/bucketing/progress.hpp"

namespace cache::manifest {
class Manifest;
}

namespace imaging::bucketing {

/// One cached session window, ready for matching.
struct ParsedWindow {
  std::string student_id;
  std::optional<std::string> camera_offset_id;
  base::time_fmt::Instant start;  // inclusive
  base::time_fmt::Instant end;    // exclusive
};

/// The windows in cache order; the first start or end that is not RFC 3339
/// fails with `RawMetadataExtraction` ("invalid window_start '…': …").
base::Result<std::vector<ParsedWindow>, errors::ImagingError> parse_windows(
    const std::vector<cache::manifest::MobileSessionCacheRow>& rows);

/// A clock offset in seconds as whole milliseconds: rounded half away from
/// zero, saturated at the ends of the signed 64-bit range; NaN is 0.
std::int64_t offset_to_millis(double seconds);

/// `capture` moved by `millis`; none when the result lies outside the years
/// 0000 to 9999, which RFC 3339 text cannot name.
std::optional<base::time_fmt::Instant> corrected_instant(base::time_fmt::Instant capture, std::int64_t millis);

/// The engagement's photos that no pass has written yet (no confidence at
/// all), published ones left out, in capture-time order: what an import that
/// ended between recording its photos and bucketing them leaves.
base::Result<std::vector<std::string>, errors::ImagingError> never_bucketed_photo_ids(
    const cache::manifest::Manifest& manifest, std::string_view engagement_id);

/// Assigns `photo_ids` (all photos of the engagement when empty) and
/// reports progress to `sink`. Each write is its own statement: a failure
/// keeps the photos written before it.
base::Result<BucketingSummary, errors::ImagingError> run_bucketing_pass(const cache::manifest::Manifest& manifest,
                                                                        std::string_view engagement_id,
                                                                        const std::vector<std::string>& photo_ids,
                                                                        progress::BucketProgressSink& sink);

}  // namespace imaging::bucketing
