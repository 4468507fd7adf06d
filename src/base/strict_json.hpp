#pragma once
// The strict reader of JSON that another program writes for us (the editor
// plug-in's heartbeat and status files, Google's answers, the stored Google
// credentials): one value, white space
// around it, and no key given twice in any object. A plain parse keeps the
// last of two equal keys and so hides what the writer did.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <string>
#include <string_view>

#include "base/result.hpp"

namespace base {

/// Objects and arrays nest no deeper than this; the files and answers read this way have a few levels.
inline constexpr std::size_t k_max_strict_json_depth = 64;

/// The value of `text`, or why it is refused: not exactly one JSON value
/// (a byte-order mark counts as text before it), a key occurring twice in one
/// object ("duplicate key \"k\""), or nesting deeper than
/// `k_max_strict_json_depth`.
Result<nlohmann::json, std::string> parse_strict_json(std::string_view text);

/// The same reading, keeping each object's members in the order written.
Result<nlohmann::ordered_json, std::string> parse_strict_ordered_json(std::string_view text);

}  // namespace base
