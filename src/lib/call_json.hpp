#pragma once
// The JSON text of a call, read with bounds. The text comes from the page (or
// a tool's command line) and may be anything: it is measured before it is
// parsed, because a deep enough nesting exhausts the stack of whatever copies
// or walks the value, and a huge one the memory.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace lib {

/// Far above any call the interface makes (a few kilobytes, a list of
/// thousands of photo ids at most) and far below what would hurt.
inline constexpr std::size_t k_max_call_bytes = 8 * 1024 * 1024;
/// Arguments are records of records: a handful of levels.
inline constexpr std::size_t k_max_call_depth = 64;

/// The refusal of a text that is not one JSON value.
inline constexpr std::string_view k_not_json = "the message is not JSON";

/// The JSON value of `text`; or, with nothing parsed, why it is refused:
/// longer than `k_max_call_bytes`, nested deeper than `k_max_call_depth`, or
/// not one JSON value (`k_not_json`).
base::Result<nlohmann::ordered_json, std::string> parse_call_json(std::string_view text);

}  // namespace lib
