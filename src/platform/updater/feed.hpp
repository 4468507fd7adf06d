#pragma once
// The update feed: one JSON object naming the newest release,
//   {"version": "0.14.0", "url": "https://…/app.zip", "signature": "<Base64
//    of the minisign signature file>", "notes": "…", "pub_date": "…"}
// with "notes" and "pub_date" optional.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace platform::updater {

inline constexpr std::size_t k_max_feed_bytes = 64 * 1024;

struct FeedEntry {
  std::string version;
  std::string url;
  std::string signature;
  std::optional<std::string> notes;
  std::optional<std::string> pub_date;
};

/// Reads a feed body; the error says what is wrong with it.
base::Result<FeedEntry, std::string> parse_feed(std::string_view body);

}  // namespace platform::updater
