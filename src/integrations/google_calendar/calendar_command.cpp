/*
 * Runs one command in a fixed order: id checks, state lookup, then the Google work on the blocking
 * pool. A failure at one step ends the command there, so an invalid id never reaches the keychain
 * or the network.
 */
#include "integrations/google_calendar/calendar_command.hpp"

#include <nlohmann/json.hpp>

#include "integrations/google_calendar/access_token.hpp"
#include "integrations/google_calendar/account_store.hpp"
#include "integrations/google_calendar/calendar_id.hpp"
#include "runtime/blocking.hpp"

namespace integrations::google_calendar {

runtime::Task<lib::CommandResult> run_calendar_command(lib::AppHandle app, CalendarCall call, CalendarWork work) {
  if (auto valid = validate_account_id(call.account_id); !valid)
    co_return base::fail(errors::to_command_error(std::move(valid).error()));
  if (auto valid = validate_calendar_ids(call.calendar_ids); !valid)
    co_return base::fail(errors::to_command_error(std::move(valid).error()));
  const auto state = app.try_state<GoogleCalendarState>();
  if (!state)
    co_return base::fail(
        errors::CommandError(errors::CommandErrorCode::Internal, "Google Calendar state is not available"));
  // Token refreshes and the Calendar requests block: all of it on the pool.
  auto outcome = co_await runtime::spawn_blocking([&] {
    const ClientCredentials client{call.client_id, call.client_secret};
    // The token arrives as a parameter, not a capture, so a second run can use a different one.
    const TokenOperation<lib::Json> operation = [&](const std::string& token) { return work(*state, token); };
    return with_token_retry<lib::Json>(*state, call.account_id, client, operation);
  });
  // Two results are nested: the outer one fails when the pool job itself failed, the inner one
  // when the token handling or the work did.
  if (!outcome)
    co_return base::fail(errors::to_command_error(errors::GoogleCalendarError::other(outcome.error().message)));
  if (!outcome.value()) co_return base::fail(std::move(outcome.value()).error());
  co_return lib::CommandOutput(std::move(outcome.value()).value());
}

}  // namespace integrations::google_calendar
