/*
 * Runs a call's argument text through the shared call parser and words its error as a refusal,
 * dropping the parsed value itself.
 */
#include "tools/call_arguments.hpp"

#include <nlohmann/json.hpp>

#include "lib/call_json.hpp"

namespace harness {

std::optional<std::string> arguments_refused(std::string_view args_json) {
  auto parsed = lib::parse_call_json(args_json);
  if (parsed) return std::nullopt;
  if (parsed.error() == lib::k_not_json) return "the arguments are not JSON: " + std::string(args_json);
  return "the arguments are refused: " + parsed.error();
}

}  // namespace harness
