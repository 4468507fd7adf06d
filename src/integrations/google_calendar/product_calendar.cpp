/*
 * Finds or creates the calendar that carries the product's name: it goes through the account's
 * list and sends a create request only if nothing there fits. The command wraps this work in a
 * function and hands it to run_calendar_command, from which the state and the access token come.
 */
#include "integrations/google_calendar/product_calendar.hpp"

#include <nlohmann/json.hpp>

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/calendar_command.hpp"
#include "integrations/google_calendar/google_http.hpp"
#include "integrations/google_calendar/json_members.hpp"
#include "base/strict_json.hpp"
#include "integrations/google_calendar/write_error.hpp"

namespace integrations::google_calendar {
namespace {

using Json = nlohmann::ordered_json;
using errors::GoogleCalendarError;

}  // namespace

std::optional<CreatedCalendar> parse_created_calendar(std::string_view body) {
  const auto value = base::parse_strict_ordered_json(body);
  if (!value || !value->is_object()) return std::nullopt;
  CreatedCalendar created;
  // An absent or null summary stays empty, but a null id is refused: {"id":"c1","summary":null}
  // passes, {"id":null} does not.
  if (!read_required_text(*value, "id", created.id) || !read_optional_text(*value, "summary", created.summary))
    return std::nullopt;
  return created;
}

base::Result<GoogleCalendarListEntry, GoogleCalendarError> create_or_reuse_lumenfold_calendar(
    const GoogleEndpoints& endpoints, const http_client::Client& client, const std::string& access_token) {
  auto listed = fetch_calendar_list_raw(client, endpoints, access_token);
  // A failed listing stops here: creating without knowing what exists could add a second calendar
  // of the same name.
  if (!listed) return base::fail(std::move(listed).error());
  // A calendar of the right name without write access is passed over, so a new one can end up
  // beside it.
  for (const auto& item : listed.value())
    if (item.summary == k_product_calendar_name && is_writable(item)) return map_calendar_entry(item);

  Json body = Json::object();
  body["summary"] = k_product_calendar_name;
  auto response =
      send_api(client, api_request("POST", endpoints.api_base + "/calendar/v3/calendars", access_token, body.dump()));
  if (!response) return base::fail(std::move(response).error());
  if (!is_success(response.value().status)) return base::fail(classify_write_error(response.value(), "calendar create", secret_forms({access_token})));
  auto created = parse_created_calendar(response.value().body);
  // The status already reported success, so this error does not mean that no calendar was created.
  if (!created) return base::fail(undecodable_api_answer());
  GoogleCalendarListEntry entry;
  entry.id = std::move(created->id);
  // The name that was sent stands in when the answer has none. The entry's other members keep
  // their initial values.
  entry.summary = std::move(created->summary).value_or(std::string(k_product_calendar_name));
  return entry;
}

runtime::Task<lib::CommandResult> google_calendar_create_lumenfold_calendar(lib::AppHandle app, std::string account_id,
                                                                            std::string client_id,
                                                                            std::string client_secret) {
  // Captures nothing: state and token arrive as arguments when the work runs, so it does not
  // depend on this function's locals.
  CalendarWork work = [](GoogleCalendarState& state,
                         const std::string& token) -> base::Result<lib::Json, GoogleCalendarError> {
    auto entry = create_or_reuse_lumenfold_calendar(state.endpoints, state.api_client, token);
    if (!entry) return base::fail(std::move(entry).error());
    return lib::Json(entry.value());
  };
  return run_calendar_command(std::move(app), CalendarCall{std::move(account_id), std::move(client_id), std::move(client_secret)},
                              std::move(work));
}

}  // namespace integrations::google_calendar
