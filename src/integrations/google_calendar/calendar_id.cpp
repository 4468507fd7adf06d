#include "integrations/google_calendar/calendar_id.hpp"

#include "integrations/google_calendar/oauth_codec.hpp"

namespace integrations::google_calendar {

base::Result<std::string, errors::GoogleCalendarError> calendar_path_segment(std::string_view calendar_id) {
  // Percent-encoding keeps "." as it is, and a client or server normalising
  // the path would resolve these segments away.
  if (calendar_id.empty() || calendar_id == "." || calendar_id == "..")
    return base::fail(errors::GoogleCalendarError::other("invalid Google calendar id"));
  return percent_encode(calendar_id);
}

base::Result<void, errors::GoogleCalendarError> validate_calendar_ids(const std::vector<std::string>& calendar_ids) {
  for (const auto& id : calendar_ids)
    if (auto segment = calendar_path_segment(id); !segment) return base::fail(std::move(segment).error());
  return {};
}

}  // namespace integrations::google_calendar
