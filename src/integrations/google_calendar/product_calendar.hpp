#pragma once
// The product's own calendar in a connected account: reused when the account
// can already write to one of that name, created otherwise.
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"
#include "integrations/google_calendar/calendar_listing.hpp"
#include "integrations/google_calendar/state.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace http_client {
class Client;
}

namespace integrations::google_calendar {

/// Both the name looked for and the name a new calendar gets.
inline constexpr std::string_view k_product_calendar_name = "Lumenfold";

/// Google's answer to a calendar creation.
struct CreatedCalendar {
  std::string id;
  std::optional<std::string> summary;
};

/// "id" (string) required, "summary" optional; none for anything else or a
/// repeated key.
std::optional<CreatedCalendar> parse_created_calendar(std::string_view body);

/// The first writable calendar of the list named exactly like the product,
/// else a new one. Blocks on the network.
base::Result<GoogleCalendarListEntry, errors::GoogleCalendarError> create_or_reuse_lumenfold_calendar(
    const GoogleEndpoints& endpoints, const http_client::Client& client, const std::string& access_token);

runtime::Task<lib::CommandResult> google_calendar_create_lumenfold_calendar(lib::AppHandle app, std::string account_id,
                                                                            std::string client_id,
                                                                            std::string client_secret);

}  // namespace integrations::google_calendar
