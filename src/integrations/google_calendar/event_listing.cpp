/*
 * Fetches the events of several calendars within a time window and returns them as one JSON array.
 * The command packs its arguments into a work function for run_calendar_command, which supplies
 * the state and token; the work then goes calendar by calendar and page by page. Each body is
 * parsed strictly into raw items, those that do not occupy the user's time are dropped, and the
 * rest are mapped. Filtering comes before mapping because the mapped event has neither
 * transparency nor attendees. The first error ends the run and discards what was gathered so far.
 */
#include "integrations/google_calendar/event_listing.hpp"

#include <nlohmann/json.hpp>

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/calendar_command.hpp"
#include "integrations/google_calendar/calendar_id.hpp"
#include "integrations/google_calendar/google_http.hpp"
#include "integrations/google_calendar/json_members.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"
#include "base/strict_json.hpp"

namespace integrations::google_calendar {
namespace {

using Json = nlohmann::ordered_json;
using errors::GoogleCalendarError;

// The return value tells whether the member is well formed, not whether it is there: absent or
// null gives true and leaves `out` empty, a non-object gives false.
bool read_date_time(const Json& object, std::string_view key, std::optional<EventDateTime>& out) {
  const auto found = object.find(key);
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_object()) return false;
  EventDateTime value;
  if (!read_optional_text(*found, "date", value.date) || !read_optional_text(*found, "dateTime", value.date_time))
    return false;
  // Assigned after both texts have been read, so a failure leaves `out` untouched. An empty object
  // {} passes and yields a moment with neither text, which map_event later drops.
  out = std::move(value);
  return true;
}

// Appends straight to `out`, so after a false return it may hold the entries before the bad one;
// read_item discards the whole item in that case.
bool read_attendees(const Json& object, std::vector<EventAttendee>& out) {
  const auto found = object.find("attendees");
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_array()) return false;
  out.reserve(found->size());
  for (const auto& entry : *found) {
    if (!entry.is_object()) return false;
    EventAttendee attendee;
    std::optional<bool> self;
    if (!read_optional_flag(entry, "self", self) || !read_optional_text(entry, "responseStatus", attendee.response_status))
      return false;
    // A missing "self" means another guest, whose answer does not affect the filter.
    attendee.self = self.value_or(false);
    out.push_back(std::move(attendee));
  }
  return true;
}

std::optional<EventItem> read_item(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  EventItem item;
  if (!read_required_text(object, "id", item.id) || !read_optional_text(object, "summary", item.summary) ||
      !read_date_time(object, "start", item.start) || !read_date_time(object, "end", item.end) ||
      !read_optional_text(object, "htmlLink", item.html_link) ||
      !read_optional_text(object, "transparency", item.transparency) || !read_attendees(object, item.attendees))
    return std::nullopt;
  return item;
}

// The start's or end's text: the time stamp when there is one, else the day.
std::optional<std::string> moment_text(std::optional<EventDateTime>& moment) {
  if (!moment) return std::nullopt;
  // The text is moved out while the optional stays engaged, so each moment can be read this way
  // just once.
  if (moment->date_time) return std::move(*moment->date_time);
  if (moment->date) return std::move(*moment->date);
  return std::nullopt;
}

// The calendar segment goes in as it is and must already be encoded for a path. singleEvents turns
// recurring events into their single occurrences, and Google accepts ordering by start time only
// along with it. The bounds are encoded because the "+" of an offset such as +02:00 would be read
// as a space in a query.
std::string events_base_url(const GoogleEndpoints& endpoints, std::string_view calendar_segment,
                            std::string_view time_min, std::string_view time_max) {
  return endpoints.api_base + "/calendar/v3/calendars/" + std::string(calendar_segment) +
         "/events?singleEvents=true&orderBy=startTime&timeMin=" + percent_encode(time_min) +
         "&timeMax=" + percent_encode(time_max);
}

}  // namespace

// No value is null here: map_event has already replaced a missing title or link with empty text.
void to_json(nlohmann::ordered_json& out, const GoogleCalendarEvent& event) {
  out = Json::object();
  out["id"] = event.id;
  out["accountId"] = event.account_id;
  out["calendarId"] = event.calendar_id;
  out["title"] = event.title;
  out["start"] = event.start;
  out["end"] = event.end;
  out["allDay"] = event.all_day;
  out["htmlLink"] = event.html_link;
}

std::optional<EventsPage> parse_events_page(std::string_view body) {
  const auto value = base::parse_strict_ordered_json(body);
  if (!value || !value->is_object()) return std::nullopt;
  EventsPage page;
  if (!read_optional_text(*value, "nextPageToken", page.next_page_token)) return std::nullopt;
  const auto items = value->find("items");
  // A page without items is valid and may still carry a token for the next one.
  if (items == value->end() || items->is_null()) return page;
  if (!items->is_array()) return std::nullopt;
  page.items.reserve(items->size());
  for (const auto& entry : *items) {
    auto item = read_item(entry);
    // One malformed item rejects the page, so a gap in the schedule is reported as an error
    // instead of passing unnoticed.
    if (!item) return std::nullopt;
    page.items.push_back(std::move(*item));
  }
  return page;
}

bool occupies_time(const EventItem& item) {
  if (item.transparency == "transparent") return false;
  // Only the user's own entry counts: a meeting another guest declined stays, and one where the
  // user has no entry or has not answered stays too.
  for (const auto& attendee : item.attendees)
    if (attendee.self && attendee.response_status == "declined") return false;
  return true;
}

std::optional<GoogleCalendarEvent> map_event(std::string_view account_id, std::string_view calendar_id,
                                             EventItem item) {
  if (!item.start || !item.end) return std::nullopt;
  // Decided by the start alone. A start with just "date" gives true; one with "dateTime" gives
  // false even if the end has just a "date". A start with neither also gives true, but the check
  // below drops that event.
  const bool all_day = !item.start->date_time;
  auto start = moment_text(item.start);
  auto end = moment_text(item.end);
  if (!start || !end) return std::nullopt;
  // The values follow the field order of the struct, where neighbouring strings could be swapped
  // unnoticed. Account and calendar id come from the caller, as the parsed item holds neither.
  return GoogleCalendarEvent{std::move(item.id),
                             std::string(account_id),
                             std::string(calendar_id),
                             std::move(item.summary).value_or(""),
                             std::move(*start),
                             std::move(*end),
                             all_day,
                             std::move(item.html_link).value_or("")};
}

base::Result<std::vector<GoogleCalendarEvent>, GoogleCalendarError> fetch_events_for_calendar(
    const http_client::Client& client, const GoogleEndpoints& endpoints, const std::string& access_token,
    std::string_view account_id, std::string_view calendar_id, std::string_view time_min, std::string_view time_max) {
  // An id that cannot be used in the path fails here, before any request is sent.
  const auto segment = calendar_path_segment(calendar_id);
  if (!segment) return base::fail(segment.error());
  const std::string base_url = events_base_url(endpoints, segment.value(), time_min, time_max);
  std::vector<GoogleCalendarEvent> events;
  std::optional<std::string> page_token;
  for (std::size_t pages = 0;; ++pages) {
    if (pages == k_max_event_pages)
      return base::fail(GoogleCalendarError::other("events request returned more than " +
                                                   std::to_string(k_max_event_pages) +
                                                   " pages; narrow the date range"));
    // The query already exists, so the token is added with "&". The window and ordering are
    // repeated on each page, since a page token belongs to the query that produced it.
    std::string url = page_token ? base_url + "&pageToken=" + percent_encode(*page_token) : base_url;
    auto response = send_api(client, api_request("GET", std::move(url), access_token));
    if (!response) return base::fail(std::move(response).error());
    const int status = response.value().status;
    if (status == 401) return base::fail(GoogleCalendarError{errors::GoogleCalendarErrorKind::Unauthorized, {}});
    if (!is_success(status))
      return base::fail(GoogleCalendarError::other(refusal_text("events request failed", response.value(),
                                                                   secret_forms({access_token}))));
    auto page = parse_events_page(response.value().body);
    if (!page) return base::fail(undecodable_api_answer());
    for (auto& item : page->items) {
      // A page whose events are all skipped does not end the loop; the token alone decides that.
      if (!occupies_time(item)) continue;
      if (auto event = map_event(account_id, calendar_id, std::move(item))) events.push_back(std::move(*event));
    }
    if (!page->next_page_token || page->next_page_token->empty()) return events;
    page_token = std::move(page->next_page_token);
  }
}

base::Result<std::vector<GoogleCalendarEvent>, GoogleCalendarError> fetch_events_for_calendars(
    const http_client::Client& client, const GoogleEndpoints& endpoints, const std::string& access_token,
    std::string_view account_id, const std::vector<std::string>& calendar_ids, std::string_view time_min,
    std::string_view time_max) {
  // Checks the whole list first, so a bad third id fails before the first calendar is fetched.
  if (auto valid = validate_calendar_ids(calendar_ids); !valid) return base::fail(std::move(valid).error());
  std::vector<GoogleCalendarEvent> all;
  for (const auto& calendar_id : calendar_ids) {
    auto events = fetch_events_for_calendar(client, endpoints, access_token, account_id, calendar_id, time_min, time_max);
    if (!events) return base::fail(std::move(events).error());
    auto& found = events.value();
    // Events are ordered by start within a calendar, not across them: the second calendar's
    // earliest event follows the first one's latest.
    all.insert(all.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
  }
  return all;
}

runtime::Task<lib::CommandResult> google_calendar_list_events(lib::AppHandle app, std::string account_id,
                                                              std::string client_id, std::string client_secret,
                                                              std::vector<std::string> calendar_ids,
                                                              std::string time_min, std::string time_max) {
  // The ids are copied here because the work below takes the originals by move; reversing the two
  // steps would leave the call with an emptied list.
  CalendarCall call{std::move(account_id), std::move(client_id), std::move(client_secret), calendar_ids};
  // The account id is copied from `call`, since the parameter has already been moved from.
  CalendarWork work = [account_id = call.account_id, calendar_ids = std::move(calendar_ids), time_min = std::move(time_min),
                       time_max = std::move(time_max)](GoogleCalendarState& state, const std::string& token)
      -> base::Result<lib::Json, GoogleCalendarError> {
    auto events =
        fetch_events_for_calendars(state.api_client, state.endpoints, token, account_id, calendar_ids, time_min, time_max);
    if (!events) return base::fail(std::move(events).error());
    return lib::Json(events.value());
  };
  return run_calendar_command(std::move(app), std::move(call), std::move(work));
}

}  // namespace integrations::google_calendar
