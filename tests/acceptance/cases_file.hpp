#pragma once
// Acceptance cases written as data: the format is described in
// tests/acceptance/README.md and at the top of driver.cpp.
#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"

namespace acceptance {

struct ExpectedCall {
  std::size_t line = 0;
  std::string command;
  /// The arguments and the expected answer, each known to be one JSON value,
  /// placeholders not yet replaced.
  std::string args_json;
  std::string expected_json;
  /// True when the call is expected to be rejected with `expected_json`.
  bool rejected = false;
};

struct AcceptanceCase {
  std::string name;
  std::size_t line = 0;
  /// Empty: no fixture, only an empty data folder.
  std::string fixture;
  /// True when the case runs against the service stand-in (`service`).
  bool service = false;
  std::vector<ExpectedCall> calls;
};

/// The cases of one file, or the first mistake in it ("line N: ...").
base::Result<std::vector<AcceptanceCase>, std::string> parse_cases(std::string_view text);

/// `json_text` with every occurrence of each key of `values` inside its
/// strings (object keys included) replaced by the value, written back as
/// compact JSON. `json_text` must be one JSON value.
std::string substitute(std::string_view json_text, const std::map<std::string, std::string>& values);

/// True when the JSON text `actual` holds the value the JSON text `expected`
/// describes: objects compare without regard to key order, numbers by value,
/// and a `$*` inside an expected string matches any run of characters (for
/// what no case can know in advance, such as a time in a file name).
bool matches(std::string_view expected, std::string_view actual);

}  // namespace acceptance
