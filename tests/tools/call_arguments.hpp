#pragma once
// The JSON arguments of one call, as the harness reads them from its command
// line or a script.
#include <optional>
#include <string>
#include <string_view>

namespace harness {

/// Why `args_json` cannot be a call's arguments (not JSON, or too large or
/// too deeply nested to parse safely, as a call from the page would be), or
/// nothing when it can.
std::optional<std::string> arguments_refused(std::string_view args_json);

}  // namespace harness
