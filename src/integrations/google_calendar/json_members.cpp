/*
 * Looks up one member of a JSON object and copies it out only if its type fits, reporting a misfit
 * through the return value instead of an exception.
 */
#include "integrations/google_calendar/json_members.hpp"

#include <nlohmann/json.hpp>

namespace integrations::google_calendar {

bool read_optional_text(const nlohmann::ordered_json& object, std::string_view key, std::optional<std::string>& out) {
  const auto found = object.find(key);
  // True with `out` untouched: a value left there by an earlier call would pass for this member's.
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

bool read_optional_flag(const nlohmann::ordered_json& object, std::string_view key, std::optional<bool>& out) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_boolean()) return false;
  out = found->get<bool>();
  return true;
}

bool read_required_text(const nlohmann::ordered_json& object, std::string_view key, std::string& out) {
  const auto found = object.find(key);
  // Null fails here, unlike in the optional readers, because it is not a string.
  if (found == object.end() || !found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

}  // namespace integrations::google_calendar
