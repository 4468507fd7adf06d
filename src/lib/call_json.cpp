/*
 * Turns a call's text into a JSON value after two cheap checks, size first and then nesting. The
 * size check also bounds the depth scan, and the parser runs only on text that passed both.
 */
#include "lib/call_json.hpp"

#include <nlohmann/json.hpp>

namespace lib {
namespace {

// The deepest nesting of arrays and objects in `text`, counted without
// parsing; stops counting once past `limit`. Brackets inside strings do not
// count.
std::size_t nesting_depth(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  std::size_t deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      // The character after a backslash is skipped, so an escaped quote does not end the string
      // and expose later brackets to the count.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
      continue;
    }
    if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      // With a limit of 64, the 65th open bracket returns 65 at once and the rest is not scanned.
      if (++depth > deepest && (deepest = depth) > limit) return deepest;
    } else if ((c == ']' || c == '}') && depth > 0) {
      // Unmatched closing brackets are ignored, since the unsigned depth would wrap below zero;
      // the parser refuses such text later.
      --depth;
    }
  }
  return deepest;
}

}  // namespace

base::Result<nlohmann::ordered_json, std::string> parse_call_json(std::string_view text) {
  if (text.size() > k_max_call_bytes)
    return base::fail("the message is " + std::to_string(text.size()) + " bytes long, more than the " +
                      std::to_string(k_max_call_bytes) + " a call may have");
  if (nesting_depth(text, k_max_call_depth) > k_max_call_depth)
    return base::fail("the message nests arrays and objects more than " + std::to_string(k_max_call_depth) +
                      " levels deep");
  // The false argument turns off exceptions, so bad text comes back as a discarded value.
  auto json = nlohmann::ordered_json::parse(text, nullptr, false);
  if (json.is_discarded()) return base::fail(std::string(k_not_json));
  return json;
}

}  // namespace lib
