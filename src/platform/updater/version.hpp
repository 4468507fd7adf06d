#pragma once
// Semantic versions as the feed and the program carry them: "1.2.3", an
// optional leading "v", an optional pre-release after "-" and build data
// after "+" (ignored when comparing).
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::updater {

struct Version {
  unsigned long major = 0, minor = 0, patch = 0;
  std::vector<std::string> pre;  // dot-separated pre-release identifiers
};

std::optional<Version> parse_version(std::string_view text);

/// Negative, zero or positive as `a` orders before, with or after `b`
/// (a pre-release orders before its release).
int compare(const Version& a, const Version& b);

}  // namespace platform::updater
