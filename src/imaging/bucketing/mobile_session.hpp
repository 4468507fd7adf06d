#pragma once
// The service's answer to a session-windows request, and its strict reader.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace imaging::bucketing::mobile_session {

/// One window in which one student was in front of one camera body.
struct MobileSessionWindow {
  std::string student_id;
  std::string window_start;  // RFC 3339, kept as received
  std::string window_end;    // RFC 3339, kept as received; exclusive
  std::optional<std::string> window_started_at;
  std::optional<std::string> window_ended_at;
  std::optional<std::string> camera_serial;
  double camera_offset_seconds = 0;  // added to the body's capture times
  std::optional<std::string> camera_offset_id;
  bool operator==(const MobileSessionWindow&) const = default;
};

struct MobileSessionWindowsResponse {
  std::vector<MobileSessionWindow> data;
  bool operator==(const MobileSessionWindowsResponse&) const = default;
};

/// Reads one JSON object with the array "data" and nothing after it. Unknown
/// keys are skipped; a missing required key, a known key given twice, a value
/// of the wrong type (null for a required key included), a "windowStart" or
/// "windowEnd" that is not an RFC 3339 time, or any text after the object is
/// an error, whose text says what and where.
base::Result<MobileSessionWindowsResponse, std::string> decode_mobile_session_windows(std::string_view body);

}  // namespace imaging::bucketing::mobile_session
