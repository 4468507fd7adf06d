#pragma once
// Shoot days mirrored as Google events. The event id is derived from the
// shoot day's UUID, so one shoot day always addresses one event: an upsert
// repeated updates it, a delete needs only the shoot day's id, and nothing
// about mirrored events is stored here.
#include <optional>
#include <string>
#include <string_view>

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

/// A shoot day as the interface sends it.
struct GoogleCalendarShootDayEvent {
  std::string shoot_day_id;
  std::string title;
  std::string start;  // a date when all_day, else a date-time; sent verbatim
  std::string end;
  bool all_day = false;
};

/// A start or end written to Google: exactly one of the two is set.
struct EventDateTimeWrite {
  std::optional<std::string> date;
  std::optional<std::string> date_time;
  static EventDateTimeWrite make(std::string value, bool all_day);
};

/// The body of every event write: "id", "summary", "start", "end" and
/// "status" "confirmed", in this order.
struct EventWriteBody {
  std::string id;
  std::string summary;
  EventDateTimeWrite start;
  EventDateTimeWrite end;
  /// Compact JSON in the order above.
  std::string json() const;
};

/// The 26-character base32hex (lower case, unpadded) form of the UUID's 16
/// bytes; Other "shoot day id is not a UUID" for any other text.
base::Result<std::string, errors::GoogleCalendarError> google_event_id_for_shoot_day(std::string_view shoot_day_id);

EventWriteBody build_event_body(std::string event_id, const GoogleCalendarShootDayEvent& event);

/// api_base + "/calendar/v3/calendars/<calendar>/events/<event>", both ids
/// percent-encoded; the calendar id's refusal (`calendar_path_segment`) for
/// an id that is not one path segment.
base::Result<std::string, errors::GoogleCalendarError> shoot_day_event_url(const GoogleEndpoints& endpoints,
                                                                           std::string_view calendar_id,
                                                                           std::string_view event_id);

/// PUTs `body` to the event's URL.
base::Result<void, errors::GoogleCalendarError> put_shoot_day_event(const http_client::Client& client,
                                                                    const std::string& access_token,
                                                                    const GoogleEndpoints& endpoints,
                                                                    std::string_view calendar_id,
                                                                    const EventWriteBody& body);

/// Updates the shoot day's event, inserts it when Google has none, and after
/// an insert that lost a race (409) updates once more. Gives the event id.
base::Result<std::string, errors::GoogleCalendarError> upsert_shoot_day_event(
    const GoogleEndpoints& endpoints, const http_client::Client& client, const std::string& access_token,
    std::string_view calendar_id, const GoogleCalendarShootDayEvent& event);

/// Deletes the shoot day's event; one that is already gone (404, 410) counts
/// as deleted.
base::Result<void, errors::GoogleCalendarError> delete_shoot_day_event(const GoogleEndpoints& endpoints,
                                                                       const http_client::Client& client,
                                                                       const std::string& access_token,
                                                                       std::string_view calendar_id,
                                                                       std::string_view shoot_day_id);

runtime::Task<lib::CommandResult> google_calendar_upsert_shoot_day_event(lib::AppHandle app, std::string account_id,
                                                                         std::string client_id,
                                                                         std::string client_secret,
                                                                         std::string calendar_id,
                                                                         GoogleCalendarShootDayEvent event);
runtime::Task<lib::CommandResult> google_calendar_delete_shoot_day_event(lib::AppHandle app, std::string account_id,
                                                                         std::string client_id,
                                                                         std::string client_secret,
                                                                         std::string calendar_id,
                                                                         std::string shoot_day_id);

}  // namespace integrations::google_calendar

namespace lib {
/// The five members, each present with its own type; others are ignored.
template <>
struct ArgReader<integrations::google_calendar::GoogleCalendarShootDayEvent> {
  static base::Result<integrations::google_calendar::GoogleCalendarShootDayEvent, std::string> read(const Json& value);
};
}  // namespace lib
