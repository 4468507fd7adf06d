#pragma once
// The events of chosen calendars within a time window, for the scheduling
// screens: page by page, calendar after calendar, without the events that
// leave the user's time free or that the user declined.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"
#include "integrations/google_calendar/state.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace http_client {
class Client;
}

namespace integrations::google_calendar {

/// A calendar longer than this within one window is refused, not truncated.
inline constexpr std::size_t k_max_event_pages = 40;

/// Google's start or end: a whole day ("date") or a time stamp ("dateTime"),
/// each in Google's own text.
struct EventDateTime {
  std::optional<std::string> date;
  std::optional<std::string> date_time;
};

struct EventAttendee {
  bool self = false;
  std::optional<std::string> response_status;
};

/// One item of an events page as Google sends it.
struct EventItem {
  std::string id;
  std::optional<std::string> summary;
  std::optional<EventDateTime> start;
  std::optional<EventDateTime> end;
  std::optional<std::string> html_link;
  std::optional<std::string> transparency;
  std::vector<EventAttendee> attendees;
};

struct EventsPage {
  std::vector<EventItem> items;
  std::optional<std::string> next_page_token;
};

/// An event as the interface shows it.
struct GoogleCalendarEvent {
  std::string id;
  std::string account_id;
  std::string calendar_id;
  std::string title;
  std::string start;
  std::string end;
  bool all_day = false;
  std::string html_link;
  bool operator==(const GoogleCalendarEvent&) const = default;
};

/// {"id", "accountId", "calendarId", "title", "start", "end", "allDay", "htmlLink"}.
void to_json(nlohmann::ordered_json& out, const GoogleCalendarEvent& event);

/// One page of Google's events list; none when it is not JSON, repeats a key,
/// holds an item without an "id" or a listed member of the wrong type.
std::optional<EventsPage> parse_events_page(std::string_view body);

/// False for an event that leaves the time free ("transparent") or that the
/// user's own attendee entry declined.
bool occupies_time(const EventItem& item);

/// The event as shown, or none when it lacks a usable start or end.
std::optional<GoogleCalendarEvent> map_event(std::string_view account_id, std::string_view calendar_id,
                                             EventItem item);

/// Every page of one calendar's single events between the bounds, filtered
/// and mapped. Blocks on the network.
base::Result<std::vector<GoogleCalendarEvent>, errors::GoogleCalendarError> fetch_events_for_calendar(
    const http_client::Client& client, const GoogleEndpoints& endpoints, const std::string& access_token,
    std::string_view account_id, std::string_view calendar_id, std::string_view time_min, std::string_view time_max);

/// The calendars one after another, in the given order; one failure fails
/// all. Blocks on the network.
base::Result<std::vector<GoogleCalendarEvent>, errors::GoogleCalendarError> fetch_events_for_calendars(
    const http_client::Client& client, const GoogleEndpoints& endpoints, const std::string& access_token,
    std::string_view account_id, const std::vector<std::string>& calendar_ids, std::string_view time_min,
    std::string_view time_max);

runtime::Task<lib::CommandResult> google_calendar_list_events(lib::AppHandle app, std::string account_id,
                                                              std::string client_id, std::string client_secret,
                                                              std::vector<std::string> calendar_ids,
                                                              std::string time_min, std::string time_max);

}  // namespace integrations::google_calendar
