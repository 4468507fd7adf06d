#pragma once
// The common frame of the commands that reach the Calendar API: the account
// id checked first, then the Google work on the blocking pool under the
// token retry, its failure converted only at the end.
#include <nlohmann/json_fwd.hpp>

#include <functional>
#include <string>
#include <vector>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"
#include "integrations/google_calendar/state.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace integrations::google_calendar {

/// One command's Google work with an access token; it may run twice.
using CalendarWork = std::function<base::Result<lib::Json, errors::GoogleCalendarError>(
    GoogleCalendarState& state, const std::string& access_token)>;

/// The account's client credentials as the interface sent them: used for
/// token refresh of this one call, never kept.
struct CalendarCall {
  std::string account_id;
  std::string client_id;
  std::string client_secret;
  /// The calendars `work` addresses by id, checked before any request.
  std::vector<std::string> calendar_ids = {};
};

/// Checks the account id and the calendar ids, then runs `work` under the
/// token retry on the blocking pool and answers its JSON value.
runtime::Task<lib::CommandResult> run_calendar_command(lib::AppHandle app, CalendarCall call, CalendarWork work);

}  // namespace integrations::google_calendar
