#pragma once
// The service's own words in our messages and logs: an error body is the
// service's to fill, so only a bounded, single-line excerpt of it is quoted.
#include <cstddef>
#include <string>
#include <string_view>

namespace imaging::bucketing {

/// The most bytes of a service body a message or log line quotes.
inline constexpr std::size_t k_max_quoted_body_bytes = 1024;

/// The first 1 KiB of `body` (cut on a character boundary, "…" marking the
/// cut), ill-formed UTF-8 replaced by U+FFFD and control characters escaped
/// (\n, \r, \t, else \u00xx), so that it can neither flood nor forge a log
/// line.
std::string quote_service_body(std::string_view body);

}  // namespace imaging::bucketing
