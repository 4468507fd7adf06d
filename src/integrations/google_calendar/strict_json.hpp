#pragma once
// Google's answers and the stored credentials are read strictly: an object
// that names one key twice is refused rather than read with either value.
#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string_view>

namespace integrations::google_calendar {

/// The JSON value of `text`, or none when it does not parse or an object in
/// it, at any depth, repeats a key.
std::optional<nlohmann::ordered_json> parse_strict_json(std::string_view text);

}  // namespace integrations::google_calendar
