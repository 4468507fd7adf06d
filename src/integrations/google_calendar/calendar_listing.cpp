/*
 * Walks the pages of the user's calendar list over HTTP, checks each body and turns the items into
 * the entries the interface receives as JSON. Both commands go through list_command, which hands
 * run_calendar_command a work function that is given the state and an access token, fetches all
 * pages, then filters and maps. The filter has to run on the raw items, because a mapped entry no
 * longer carries the access role. No partial list is returned: a failed request, a refused status
 * or one malformed item ends the listing with an error.
 */
#include "integrations/google_calendar/calendar_listing.hpp"

#include <nlohmann/json.hpp>

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/calendar_command.hpp"
#include "integrations/google_calendar/google_http.hpp"
#include "integrations/google_calendar/json_members.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"
#include "base/strict_json.hpp"

namespace integrations::google_calendar {
namespace {

using Json = nlohmann::ordered_json;
using errors::GoogleCalendarError;

std::optional<CalendarListItem> read_item(const Json& object) {
  if (!object.is_object()) return std::nullopt;
  CalendarListItem item;
  // The readers run left to right and stop at the first failure; the partly filled item is then
  // dropped, so callers never see it.
  if (!read_required_text(object, "id", item.id) || !read_optional_text(object, "summary", item.summary) ||
      !read_optional_text(object, "summaryOverride", item.summary_override) ||
      !read_optional_text(object, "backgroundColor", item.background_color) ||
      !read_optional_text(object, "accessRole", item.access_role) || !read_optional_flag(object, "primary", item.primary))
    return std::nullopt;
  return item;
}

// Writes null instead of leaving the key out, so an entry has the same set of keys whatever is
// missing.
Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

runtime::Task<lib::CommandResult> list_command(lib::AppHandle app, CalendarCall call, bool writable_only) {
  // Captures just the flag, by value, so the work holds no reference into this call when it runs
  // later; state and token arrive as arguments.
  CalendarWork work = [writable_only](GoogleCalendarState& state,
                                      const std::string& token) -> base::Result<lib::Json, GoogleCalendarError> {
    auto items = fetch_calendar_list_raw(state.api_client, state.endpoints, token);
    if (!items) return base::fail(std::move(items).error());
    // Starts as an explicit array because a default Json is null: with no matching calendar the
    // result is [] and not null.
    Json entries = Json::array();
    for (const auto& item : items.value())
      if (!writable_only || is_writable(item)) entries.push_back(map_calendar_entry(item));
    return entries;
  };
  return run_calendar_command(std::move(app), std::move(call), std::move(work));
}

}  // namespace

// The JSON library finds this by argument-dependent lookup, so it must stay in the entry's
// namespace. The ordered type keeps the keys in the order they are assigned here.
void to_json(nlohmann::ordered_json& out, const GoogleCalendarListEntry& entry) {
  out = Json::object();
  out["id"] = entry.id;
  out["summary"] = entry.summary;
  out["primary"] = entry.primary;
  out["backgroundColor"] = optional_text(entry.background_color);
  out["summaryOverride"] = optional_text(entry.summary_override);
}

std::optional<CalendarListPage> parse_calendar_list_page(std::string_view body) {
  const auto value = base::parse_strict_ordered_json(body);
  if (!value || !value->is_object()) return std::nullopt;
  CalendarListPage page;
  // Read before the items so that a page without any still hands on its token:
  // {"nextPageToken":"x"} gives no items, and the fetch goes on with "x".
  if (!read_optional_text(*value, "nextPageToken", page.next_page_token)) return std::nullopt;
  const auto items = value->find("items");
  if (items == value->end() || items->is_null()) return page;
  if (!items->is_array()) return std::nullopt;
  for (const auto& entry : *items) {
    auto item = read_item(entry);
    if (!item) return std::nullopt;
    page.items.push_back(std::move(*item));
  }
  return page;
}

// An absent role equals neither text, so a calendar without one counts as not writable.
bool is_writable(const CalendarListItem& item) { return item.access_role == "owner" || item.access_role == "writer"; }

GoogleCalendarListEntry map_calendar_entry(const CalendarListItem& item) {
  GoogleCalendarListEntry entry;
  entry.id = item.id;
  entry.summary = item.summary.value_or("");
  entry.primary = item.primary.value_or(false);
  entry.background_color = item.background_color;
  // An empty override is treated as none: summary "Work" with override "" is shown with summary
  // "Work" and a null summaryOverride.
  if (item.summary_override && !item.summary_override->empty()) entry.summary_override = item.summary_override;
  return entry;
}

base::Result<std::vector<CalendarListItem>, GoogleCalendarError> fetch_calendar_list_raw(
    const http_client::Client& client, const GoogleEndpoints& endpoints, const std::string& access_token) {
  const std::string base_url = endpoints.api_base + "/calendar/v3/users/me/calendarList";
  std::vector<CalendarListItem> items;
  std::optional<std::string> page_token;
  for (std::size_t pages = 0;; ++pages) {
    // Tested before the request, so a list that ends on page 40 succeeds, while a 40th page that
    // names a successor fails without a 41st request.
    if (pages == k_max_calendar_list_pages)
      return base::fail(GoogleCalendarError::other("calendar list request returned more than " +
                                                   std::to_string(k_max_calendar_list_pages) + " pages"));
    // The base has no query yet, so the token opens it with "?". It is encoded because a "+" or
    // "&" inside it would otherwise change the query.
    std::string url = page_token ? base_url + "?pageToken=" + percent_encode(*page_token) : base_url;
    auto response = send_api(client, api_request("GET", std::move(url), access_token));
    if (!response) return base::fail(std::move(response).error());
    const int status = response.value().status;
    // Comes before the general status test, which would turn it into Other and hide from the
    // caller that the token was refused.
    if (status == 401) return base::fail(GoogleCalendarError{errors::GoogleCalendarErrorKind::Unauthorized, {}});
    if (!is_success(status))
      return base::fail(GoogleCalendarError::other(refusal_text("calendar list request failed", response.value(),
                                                                   secret_forms({access_token}))));
    auto page = parse_calendar_list_page(response.value().body);
    if (!page) return base::fail(undecodable_api_answer());
    items.insert(items.end(), std::make_move_iterator(page->items.begin()), std::make_move_iterator(page->items.end()));
    // An empty token also ends the list; following it would ask for a page with no real position.
    if (!page->next_page_token || page->next_page_token->empty()) return items;
    page_token = std::move(page->next_page_token);
  }
}

runtime::Task<lib::CommandResult> google_calendar_list_calendars(lib::AppHandle app, std::string account_id,
                                                                 std::string client_id, std::string client_secret) {
  return list_command(std::move(app), CalendarCall{std::move(account_id), std::move(client_id), std::move(client_secret)},
                      false);
}

runtime::Task<lib::CommandResult> google_calendar_list_writable_calendars(lib::AppHandle app, std::string account_id,
                                                                          std::string client_id,
                                                                          std::string client_secret) {
  return list_command(std::move(app), CalendarCall{std::move(account_id), std::move(client_id), std::move(client_secret)},
                      true);
}

}  // namespace integrations::google_calendar
