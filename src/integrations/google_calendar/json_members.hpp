#pragma once
// Members of Google's JSON answers, read strictly: a member that is absent or
// null is absent, one of another type makes the whole answer unreadable.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>
#include <string_view>

namespace integrations::google_calendar {

/// False when `key` is present as anything but a string or null.
bool read_optional_text(const nlohmann::ordered_json& object, std::string_view key, std::optional<std::string>& out);

/// False when `key` is present as anything but a boolean or null.
bool read_optional_flag(const nlohmann::ordered_json& object, std::string_view key, std::optional<bool>& out);

/// False unless `key` is present as a string.
bool read_required_text(const nlohmann::ordered_json& object, std::string_view key, std::string& out);

}  // namespace integrations::google_calendar
