/*
 * Converts between an Instant, counted in seconds and nanoseconds from the Unix epoch, and its
 * text in UTC. Formatting splits the seconds into whole days and a second of the day, then
 * civil_from_days turns the days into a date. Parsing goes the other way: it collects the date,
 * time and offset, checks their ranges, and joins them through days_from_civil. The parsing
 * helpers share one cursor that moves past what they match, so each field begins where the one
 * before it ended.
 */
#include "base/time_fmt.hpp"

#include <cstdio>

namespace base::time_fmt {
namespace {

constexpr std::int64_t k_seconds_per_day = 86'400;

// Inverse of days_from_civil. Years are counted from 1 March, so the leap day falls at the end of
// a year and month lengths follow one formula. For z = 0 the steps give era 4, doe 135080, yoe
// 369, doy 306 and mp 10, which is 1 January, and the last step lifts 1969 to 1970.
void civil_from_days(std::int64_t z, std::int64_t& y, unsigned& m, unsigned& d) {
  // Moves day zero from 1970-01-01 to 0000-03-01, the start of a 400-year era.
  z += 719'468;
  // Division truncates toward zero, so a negative z is lowered first to get the floor; this keeps
  // doe within 0 to 146,096.
  const std::int64_t era = (z >= 0 ? z : z - 146'096) / 146'097;
  const auto doe = static_cast<unsigned>(z - era * 146'097);
  // Takes out the leap days passed so far, so that dividing by 365 gives a year of the era from 0
  // to 399 even on a leap year's last day.
  const unsigned yoe = (doe - doe / 1460 + doe / 36'524 - doe / 146'096) / 365;
  y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  // January and February close the March-based year, so they belong to the next civil year.
  y += m <= 2;
}

bool is_leap(std::int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// Reads exactly `n` ASCII digits at `pos`.
bool digits(std::string_view s, std::size_t& pos, std::size_t n, unsigned& out) {
  // On failure neither pos nor out changes. Callers ask for at most four digits, so v cannot
  // overflow.
  if (pos + n > s.size()) return false;
  unsigned v = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const char c = s[pos + i];
    if (c < '0' || c > '9') return false;
    v = v * 10 + static_cast<unsigned>(c - '0');
  }
  pos += n;
  out = v;
  return true;
}

bool expect(std::string_view s, std::size_t& pos, char c) {
  if (pos >= s.size() || s[pos] != c) return false;
  ++pos;
  return true;
}

base::Failure<std::string> parse_error(std::string why) { return base::fail(std::move(why)); }

}  // namespace

// Days since 1970-01-01 of a proleptic Gregorian date (Howard Hinnant's
// algorithm; exact for every 64-bit year range we can meet).
std::int64_t days_from_civil(std::int64_t y, unsigned m, unsigned d) {
  // January and February count as the end of the previous year, matching civil_from_days.
  y -= m <= 2;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146'097 + static_cast<std::int64_t>(doe) - 719'468;
}

// The month must already be 1 to 12, since it indexes the table; parse_rfc3339 tests the month
// before it calls this.
unsigned days_in_month(std::int64_t y, unsigned m) {
  static constexpr unsigned k_days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && is_leap(y) ? 29 : k_days[m - 1];
}

Instant Instant::now() { return from(std::chrono::system_clock::now()); }

Instant Instant::from(std::chrono::system_clock::time_point tp) {
  const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(tp.time_since_epoch()).count();
  std::int64_t secs = ns / 1'000'000'000;
  std::int64_t rem = ns % 1'000'000'000;
  // Moves a negative remainder into range by borrowing a second: half a second before the epoch
  // becomes seconds -1 and nanos 500,000,000.
  if (rem < 0) {
    rem += 1'000'000'000;
    secs -= 1;
  }
  return Instant{secs, static_cast<std::uint32_t>(rem)};
}

CivilTime to_civil(std::int64_t unix_seconds) {
  std::int64_t days = unix_seconds / k_seconds_per_day;
  std::int64_t secs = unix_seconds % k_seconds_per_day;
  // Same borrowing for days: -1 becomes day -1 and second 86,399, that is 1969-12-31 23:59:59.
  if (secs < 0) {
    secs += k_seconds_per_day;
    days -= 1;
  }
  CivilTime t{};
  civil_from_days(days, t.year, t.month, t.day);
  t.hour = static_cast<unsigned>(secs / 3600);
  t.minute = static_cast<unsigned>(secs / 60 % 60);
  t.second = static_cast<unsigned>(secs % 60);
  return t;
}

std::string to_rfc3339(Instant instant) {
  const CivilTime t = to_civil(instant.seconds);
  const std::uint32_t n = instant.nanos % 1'000'000'000;
  char fraction[16] = "";
  if (n == 0) {
    // no fraction
  } else if (n % 1'000'000 == 0) {
    std::snprintf(fraction, sizeof fraction, ".%03u", n / 1'000'000);
  } else if (n % 1'000 == 0) {
    // 1,500,000 ns is not a whole number of milliseconds, so it prints as .001500; 1,500 ns needs
    // all nine digits, .000001500.
    std::snprintf(fraction, sizeof fraction, ".%06u", n / 1'000);
  } else {
    std::snprintf(fraction, sizeof fraction, ".%09u", n);
  }
  char buf[96];
  std::snprintf(buf, sizeof buf, "%04lld-%02u-%02uT%02u:%02u:%02u%s+00:00", static_cast<long long>(t.year), t.month,
                t.day, t.hour, t.minute, t.second, fraction);
  return buf;
}

std::string log_stamp(Instant instant) {
  const CivilTime t = to_civil(instant.seconds);
  char buf[64];
  std::snprintf(buf, sizeof buf, "[%04lld-%02u-%02u][%02u:%02u:%02u]", static_cast<long long>(t.year), t.month, t.day,
                t.hour, t.minute, t.second);
  return buf;
}

base::Result<Instant, std::string> parse_rfc3339(std::string_view s) {
  std::size_t p = 0;
  unsigned year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  if (!digits(s, p, 4, year) || !expect(s, p, '-') || !digits(s, p, 2, month) || !expect(s, p, '-') ||
      !digits(s, p, 2, day))
    return parse_error("input contains invalid characters");
  // Text that stops right after the date gets its own message, while text cut off inside a field
  // is reported as invalid characters.
  if (p >= s.size()) return parse_error("premature end of input");
  if (s[p] != 'T' && s[p] != 't' && s[p] != ' ') return parse_error("input contains invalid characters");
  ++p;
  if (!digits(s, p, 2, hour) || !expect(s, p, ':') || !digits(s, p, 2, minute) || !expect(s, p, ':') ||
      !digits(s, p, 2, second))
    return parse_error("input contains invalid characters");
  std::uint32_t nanos = 0;
  if (p < s.size() && s[p] == '.') {
    ++p;
    std::size_t count = 0;
    while (p < s.size() && s[p] >= '0' && s[p] <= '9') {
      // A tenth digit is refused, not rounded, which also keeps nanos below one billion.
      if (count == 9) return parse_error("fraction has more than nine digits");
      nanos = nanos * 10 + static_cast<std::uint32_t>(s[p] - '0');
      ++count;
      ++p;
    }
    if (count == 0) return parse_error("input contains invalid characters");
    // Scales the digits read to nanoseconds: ".5" gives 5 after one digit, and eight
    // multiplications make it 500,000,000.
    for (std::size_t i = count; i < 9; ++i) nanos *= 10;
  }
  if (p >= s.size()) return parse_error("premature end of input");
  std::int64_t offset = 0;
  if (s[p] == 'Z' || s[p] == 'z') {
    ++p;
  } else if (s[p] == '+' || s[p] == '-') {
    const int sign = s[p] == '-' ? -1 : 1;
    ++p;
    unsigned oh = 0, om = 0;
    if (!digits(s, p, 2, oh) || !expect(s, p, ':') || !digits(s, p, 2, om))
      return parse_error("input contains invalid characters");
    if (oh > 23 || om > 59) return parse_error("input is out of range");
    offset = sign * static_cast<std::int64_t>(oh * 3600 + om * 60);
  } else {
    return parse_error("input contains invalid characters");
  }
  if (p != s.size()) return parse_error("trailing input");
  // 60 is allowed for a leap second and folds onto the next second.
  if (month < 1 || month > 12 || day < 1 || day > days_in_month(year, month) || hour > 23 || minute > 59 ||
      second > 60)
    return parse_error("input is out of range");
  // The offset is how far local time is ahead of UTC, so it is subtracted: 12:00:00+02:00 is
  // stored as 10:00:00 UTC.
  const std::int64_t secs = days_from_civil(year, month, day) * k_seconds_per_day + hour * 3600 + minute * 60 +
                            second - offset;
  return Instant{secs, nanos};
}

}  // namespace base::time_fmt
