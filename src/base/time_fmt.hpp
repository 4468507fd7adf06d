#pragma once
// RFC 3339 text for every time the core stores, and the log line stamp.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace base::time_fmt {

/// A point in time: signed seconds since the Unix epoch and a nanosecond part
/// (0 to 999,999,999).
struct Instant {
  std::int64_t seconds = 0;
  std::uint32_t nanos = 0;

  static Instant now();
  static Instant from(std::chrono::system_clock::time_point tp);
  auto operator<=>(const Instant&) const = default;
};

/// UTC text with "+00:00" and 0, 3, 6 or 9 fraction digits, the fewest that
/// are exact, e.g. 1970-01-01T00:00:00.500+00:00.
std::string to_rfc3339(Instant instant);

/// Parses an RFC 3339 date-time with a "Z" or numeric offset and up to nine
/// fraction digits. Also accepts a blank or lower-case "t" in place of "T" and
/// a lower-case "z". Anything left over is an error.
base::Result<Instant, std::string> parse_rfc3339(std::string_view text);

/// "[%Y-%m-%d][%H:%M:%S]" in UTC, for the start of a log line.
std::string log_stamp(Instant instant);

/// Civil date and time in UTC.
struct CivilTime {
  std::int64_t year;
  unsigned month, day, hour, minute, second;
};
CivilTime to_civil(std::int64_t unix_seconds);

/// Days since 1970-01-01 of a proleptic Gregorian date (month 1..12).
std::int64_t days_from_civil(std::int64_t year, unsigned month, unsigned day);

/// Days in `month` (1..12) of the proleptic Gregorian `year`.
unsigned days_in_month(std::int64_t year, unsigned month);

}  // namespace base::time_fmt
