/*
 * Parses JSON while a callback keeps one set of keys for each object still open, so a key repeated
 * within one object makes the whole text fail.
 */
#include "integrations/google_calendar/strict_json.hpp"

#include <nlohmann/json.hpp>

#include <set>
#include <string>
#include <vector>

namespace integrations::google_calendar {

std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text) {
  using Json = nlohmann::ordered_json;
  std::vector<std::set<std::string>> seen;
  bool repeated = false;
  auto callback = [&](int, Json::parse_event_t event, Json& parsed) {
    switch (event) {
      case Json::parse_event_t::object_start: seen.emplace_back(); break;
      case Json::parse_event_t::object_end:
        if (!seen.empty()) seen.pop_back();
        break;
      case Json::parse_event_t::key:
        // A name may recur in a nested object: {"a":{"b":1},"b":2} passes, {"b":1,"b":2} does not.
        if (!seen.empty() && !seen.back().insert(parsed.get<std::string>()).second) repeated = true;
        break;
      default: break;
    }
    return true;
  };
  auto value = Json::parse(text, callback, /*allow_exceptions=*/false);
  if (value.is_discarded() || repeated) return std::nullopt;
  return value;
}

}  // namespace integrations::google_calendar
