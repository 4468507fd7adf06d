/*
 * Turns a shoot day into a calendar event and writes it over HTTP, under an event id computed from
 * the shoot day's UUID. The command functions at the end pack their arguments into a call and a
 * work closure for run_calendar_command, and the closure receives the state and an access token.
 * It derives the id, builds the URL and, for an upsert, the JSON body, and sends them through one
 * write helper. That helper turns a failed answer into an error kind, and the upsert and delete
 * flows branch on NotFound and Conflict to go on, stop or report success.
 */
#include "integrations/google_calendar/shoot_day_mirror.hpp"

#include <nlohmann/json.hpp>

#include "base/uuid.hpp"
#include "http_client/http_client.hpp"
#include "integrations/google_calendar/calendar_command.hpp"
#include "integrations/google_calendar/calendar_id.hpp"
#include "integrations/google_calendar/google_http.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"
#include "integrations/google_calendar/write_error.hpp"

namespace lib {

// Fields are checked in a fixed order and the first problem is the one reported: for {"title": 5}
// the answer is the missing `shootDayId`, not the wrong type of `title`. The event is filled
// locally, so a failure never hands back a half-read one.
base::Result<integrations::google_calendar::GoogleCalendarShootDayEvent, std::string>
ArgReader<integrations::google_calendar::GoogleCalendarShootDayEvent>::read(const Json& value) {
  if (!value.is_object()) return base::fail("type must be object, but is " + std::string(value.type_name()));
  integrations::google_calendar::GoogleCalendarShootDayEvent event;
  for (const auto& [key, field] : {std::pair{"shootDayId", &event.shoot_day_id}, std::pair{"title", &event.title},
                                   std::pair{"start", &event.start}, std::pair{"end", &event.end}}) {
    const auto found = value.find(key);
    if (found == value.end()) return base::fail(std::string("missing field `") + key + "`");
    if (!found->is_string()) return base::fail(std::string("`") + key + "` must be a string");
    *field = found->get<std::string>();
  }
  const auto all_day = value.find("allDay");
  if (all_day == value.end()) return base::fail(std::string("missing field `allDay`"));
  if (!all_day->is_boolean()) return base::fail(std::string("`allDay` must be a boolean"));
  event.all_day = all_day->get<bool>();
  return event;
}

}  // namespace lib

namespace integrations::google_calendar {
namespace {

using Json = nlohmann::ordered_json;
using errors::GoogleCalendarError;
using errors::GoogleCalendarErrorKind;

// The digit at index n stands for the five-bit value n, from 0 as '0' to 31 as 'v'. Changing the
// order or case would give existing shoot days new ids, and events already written under the old
// ones would no longer be found.
constexpr std::string_view k_base32hex = "0123456789abcdefghijklmnopqrstuv";

Json moment_json(const EventDateTimeWrite& moment) {
  Json out = Json::object();
  if (moment.date) out["date"] = *moment.date;
  if (moment.date_time) out["dateTime"] = *moment.date_time;
  return out;
}

base::Result<std::string, GoogleCalendarError> events_collection_url(const GoogleEndpoints& endpoints,
                                                                     std::string_view calendar_id) {
  auto segment = calendar_path_segment(calendar_id);
  if (!segment) return base::fail(std::move(segment).error());
  return endpoints.api_base + "/calendar/v3/calendars/" + segment.value() + "/events";
}

// A 2xx is success (its body is not needed); anything else is classified.
base::Result<void, GoogleCalendarError> write(const http_client::Client& client, std::string_view method,
                                              const base::Result<std::string, GoogleCalendarError>& url,
                                              const std::string& access_token, std::optional<std::string> body,
                                              std::string_view label) {
  // The URL arrives as a result so that a builder's outcome can be passed straight in; a refused
  // calendar id ends here, before any request is sent.
  if (!url) return base::fail(url.error());
  auto response = send_api(client, api_request(method, url.value(), access_token, std::move(body)));
  if (!response) return base::fail(std::move(response).error());
  if (is_success(response.value().status)) return {};
  return base::fail(classify_write_error(response.value(), label, secret_forms({access_token})));
}

bool is_kind(const base::Result<void, GoogleCalendarError>& outcome, GoogleCalendarErrorKind kind) {
  return !outcome && outcome.error().kind == kind;
}

}  // namespace

// With all_day true the value lands in date and date_time stays empty, otherwise the reverse. The
// text itself is not checked here.
EventDateTimeWrite EventDateTimeWrite::make(std::string value, bool all_day) {
  EventDateTimeWrite moment;
  (all_day ? moment.date : moment.date_time) = std::move(value);
  return moment;
}

std::string EventWriteBody::json() const {
  // The ordered JSON type keeps insertion order, so the order of these assignments is the order in
  // the output.
  Json body = Json::object();
  body["id"] = id;
  body["summary"] = summary;
  body["start"] = moment_json(start);
  body["end"] = moment_json(end);
  body["status"] = "confirmed";
  // Invalid UTF-8, in a title for instance, would make dump throw by default; the replace handler
  // writes U+FFFD in its place. The other arguments select compact output with non-ASCII text left
  // unescaped.
  return body.dump(-1, ' ', false, Json::error_handler_t::replace);
}

base::Result<std::string, GoogleCalendarError> google_event_id_for_shoot_day(std::string_view shoot_day_id) {
  const auto bytes = base::parse_uuid(shoot_day_id);
  if (!bytes) return base::fail(GoogleCalendarError::other("shoot day id is not a UUID"));
  // 128 bits, most significant first, five at a time; the last group is
  // three bits padded with two zero bits.
  std::string id;
  id.reserve(26);
  // bits counts the low bits of buffer not yet turned into a digit, and is at most 4 between
  // bytes. Older bits stay above them until they are shifted out of the unsigned value, and 0x1F
  // masks them off.
  unsigned buffer = 0;
  int bits = 0;
  for (const auto byte : *bytes) {
    buffer = (buffer << 8) | byte;
    bits += 8;
    // A byte yields one or two digits. Bytes FF 00 give 11111 = 31, 'v', with 111 left over; then
    // 11100 = 28, 's', and 00000, '0', with one bit left over.
    while (bits >= 5) {
      bits -= 5;
      id += k_base32hex[(buffer >> bits) & 0x1F];
    }
  }
  // 16 bytes fill 25 digits and leave 3 bits, which are shifted up by 2: a last byte ending in 001
  // becomes 00100 = 4, '4'. That makes 26 digits.
  if (bits > 0) id += k_base32hex[(buffer << (5 - bits)) & 0x1F];
  return id;
}

EventWriteBody build_event_body(std::string event_id, const GoogleCalendarShootDayEvent& event) {
  return EventWriteBody{std::move(event_id), event.title, EventDateTimeWrite::make(event.start, event.all_day),
                        EventDateTimeWrite::make(event.end, event.all_day)};
}

base::Result<std::string, GoogleCalendarError> shoot_day_event_url(const GoogleEndpoints& endpoints,
                                                                   std::string_view calendar_id,
                                                                   std::string_view event_id) {
  auto collection = events_collection_url(endpoints, calendar_id);
  if (!collection) return collection;
  return collection.value() + "/" + percent_encode(event_id);
}

base::Result<void, GoogleCalendarError> put_shoot_day_event(const http_client::Client& client,
                                                            const std::string& access_token,
                                                            const GoogleEndpoints& endpoints,
                                                            std::string_view calendar_id, const EventWriteBody& body) {
  return write(client, "PUT", shoot_day_event_url(endpoints, calendar_id, body.id), access_token, body.json(),
               "shoot day event update");
}

base::Result<std::string, GoogleCalendarError> upsert_shoot_day_event(const GoogleEndpoints& endpoints,
                                                                      const http_client::Client& client,
                                                                      const std::string& access_token,
                                                                      std::string_view calendar_id,
                                                                      const GoogleCalendarShootDayEvent& event) {
  auto event_id = google_event_id_for_shoot_day(event.shoot_day_id);
  if (!event_id) return base::fail(std::move(event_id).error());
  if (auto segment = calendar_path_segment(calendar_id); !segment) return base::fail(std::move(segment).error());
  // The body gets its own copy of the id, because event_id is moved out as the result on each
  // success path.
  const auto body = build_event_body(event_id.value(), event);

  auto updated = put_shoot_day_event(client, access_token, endpoints, calendar_id, body);
  if (updated) return std::move(event_id).value();
  // Only an absent event leads on to the insert; another failure does not show that the event is
  // missing and is returned as it is.
  if (!is_kind(updated, GoogleCalendarErrorKind::NotFound)) return base::fail(std::move(updated).error());

  auto inserted = write(client, "POST", events_collection_url(endpoints, calendar_id), access_token, body.json(),
                        "shoot day event insert");
  if (inserted) return std::move(event_id).value();
  if (!is_kind(inserted, GoogleCalendarErrorKind::Conflict)) return base::fail(std::move(inserted).error());

  // Another upsert of the same shoot day inserted it first: update that one.
  auto final_update = put_shoot_day_event(client, access_token, endpoints, calendar_id, body);
  // No further round follows: after at most three requests, even a NotFound here, from an event
  // deleted in between, is returned as an error.
  if (!final_update) return base::fail(std::move(final_update).error());
  return std::move(event_id).value();
}

base::Result<void, GoogleCalendarError> delete_shoot_day_event(const GoogleEndpoints& endpoints,
                                                               const http_client::Client& client,
                                                               const std::string& access_token,
                                                               std::string_view calendar_id,
                                                               std::string_view shoot_day_id) {
  auto event_id = google_event_id_for_shoot_day(shoot_day_id);
  if (!event_id) return base::fail(std::move(event_id).error());
  auto deleted = write(client, "DELETE", shoot_day_event_url(endpoints, calendar_id, event_id.value()), access_token,
                       std::nullopt, "shoot day event delete");
  // Makes a repeated delete succeed, since the event is gone whoever removed it.
  if (is_kind(deleted, GoogleCalendarErrorKind::NotFound)) return {};
  return deleted;
}

runtime::Task<lib::CommandResult> google_calendar_upsert_shoot_day_event(lib::AppHandle app, std::string account_id,
                                                                         std::string client_id,
                                                                         std::string client_secret,
                                                                         std::string calendar_id,
                                                                         GoogleCalendarShootDayEvent event) {
  // The calendar id is copied here, not moved, because the closure below takes the original; the
  // two statements must keep this order.
  CalendarCall call{std::move(account_id), std::move(client_id), std::move(client_secret), {calendar_id}};
  // The closure owns its strings, so it does not depend on this function's parameters once the
  // task has been returned.
  CalendarWork work = [calendar_id = std::move(calendar_id), event = std::move(event)](
                          GoogleCalendarState& state, const std::string& token) -> base::Result<lib::Json, GoogleCalendarError> {
    auto event_id = upsert_shoot_day_event(state.endpoints, state.api_client, token, calendar_id, event);
    if (!event_id) return base::fail(std::move(event_id).error());
    return lib::Json(std::move(event_id).value());
  };
  return run_calendar_command(std::move(app), std::move(call), std::move(work));
}

runtime::Task<lib::CommandResult> google_calendar_delete_shoot_day_event(lib::AppHandle app, std::string account_id,
                                                                         std::string client_id,
                                                                         std::string client_secret,
                                                                         std::string calendar_id,
                                                                         std::string shoot_day_id) {
  CalendarCall call{std::move(account_id), std::move(client_id), std::move(client_secret), {calendar_id}};
  CalendarWork work = [calendar_id = std::move(calendar_id), shoot_day_id = std::move(shoot_day_id)](
                          GoogleCalendarState& state, const std::string& token) -> base::Result<lib::Json, GoogleCalendarError> {
    auto deleted = delete_shoot_day_event(state.endpoints, state.api_client, token, calendar_id, shoot_day_id);
    if (!deleted) return base::fail(std::move(deleted).error());
    // Success carries no data, so the result is null, where the upsert gives the event id as a
    // string.
    return lib::Json(nullptr);
  };
  return run_calendar_command(std::move(app), std::move(call), std::move(work));
}

}  // namespace integrations::google_calendar
