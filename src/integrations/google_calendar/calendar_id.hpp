#pragma once
// A calendar id as it goes into a Calendar API path. Ids come from the
// interface and from Google; whatever they hold, they must name one calendar
// and never another resource of the API.
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"

namespace integrations::google_calendar {

/// `calendar_id` percent-encoded as one path segment (a "/" inside it goes as
/// "%2F"). Other "invalid Google calendar id" for the empty id, "." and "..",
/// which as a segment would address the collection or the level above it.
base::Result<std::string, errors::GoogleCalendarError> calendar_path_segment(std::string_view calendar_id);

/// The same check for every id of a command, before any request is sent.
base::Result<void, errors::GoogleCalendarError> validate_calendar_ids(const std::vector<std::string>& calendar_ids);

}  // namespace integrations::google_calendar
