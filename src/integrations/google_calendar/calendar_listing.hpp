#pragma once
// The calendars of a connected account's calendar list, all of them or only
// those it may write to, for the interface's calendar pickers; also the first
// step of finding the product's own calendar.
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

/// The list is followed page after page so that the pickers see every
/// calendar; one that claims more pages than this is refused.
inline constexpr std::size_t k_max_calendar_list_pages = 40;

/// One item of the calendar list as Google sends it.
struct CalendarListItem {
  std::string id;
  std::optional<std::string> summary;
  std::optional<std::string> summary_override;
  std::optional<std::string> background_color;
  std::optional<std::string> access_role;
  std::optional<bool> primary;
};

struct CalendarListPage {
  std::vector<CalendarListItem> items;
  std::optional<std::string> next_page_token;
};

/// A calendar as the interface shows it.
struct GoogleCalendarListEntry {
  std::string id;
  std::string summary;
  bool primary = false;
  std::optional<std::string> background_color;
  std::optional<std::string> summary_override;
  bool operator==(const GoogleCalendarListEntry&) const = default;
};

/// {"id", "summary", "primary", "backgroundColor", "summaryOverride"}, absent
/// values as null.
void to_json(nlohmann::ordered_json& out, const GoogleCalendarListEntry& entry);

/// One page of the calendar list; none when it is not JSON, repeats a key,
/// holds an item without an "id" or a listed member of the wrong type.
std::optional<CalendarListPage> parse_calendar_list_page(std::string_view body);

/// "owner" or "writer", exactly.
bool is_writable(const CalendarListItem& item);

GoogleCalendarListEntry map_calendar_entry(const CalendarListItem& item);

/// Every item of the account's calendar list, in Google's order. Blocks on
/// the network.
base::Result<std::vector<CalendarListItem>, errors::GoogleCalendarError> fetch_calendar_list_raw(
    const http_client::Client& client, const GoogleEndpoints& endpoints, const std::string& access_token);

runtime::Task<lib::CommandResult> google_calendar_list_calendars(lib::AppHandle app, std::string account_id,
                                                                 std::string client_id, std::string client_secret);
runtime::Task<lib::CommandResult> google_calendar_list_writable_calendars(lib::AppHandle app, std::string account_id,
                                                                          std::string client_id,
                                                                          std::string client_secret);

}  // namespace integrations::google_calendar
