/*
 * Assembles the shared calendar state, choosing between Google's hosts and a configured base URL,
 * and reads the stored account ids back out of it. for_app picks the endpoints and the wait and
 * hands the keychain to the constructor, which gives it to the account store; listed_account_ids
 * later finds that state through the app handle. The scope test stands apart and uses no state.
 */
#include "integrations/google_calendar/state.hpp"

#include <algorithm>

#include "http_client/http_client.hpp"

namespace integrations::google_calendar {

GoogleEndpoints GoogleEndpoints::defaults() {
  return {"https://accounts.google.com", "https://oauth2.googleapis.com", "https://www.googleapis.com",
          "https://oauth2.googleapis.com"};
}

// Strips every trailing slash, since request paths begin with one: "base//" becomes "base".
GoogleEndpoints GoogleEndpoints::all_at(std::string_view base) {
  std::string trimmed(base);
  while (trimmed.ends_with('/')) trimmed.pop_back();
  return {trimmed, trimmed, trimmed, trimmed};
}

bool has_mirror_access(const std::vector<std::string>& scopes) {
  const auto holds = [&](std::string_view scope) { return std::find(scopes.begin(), scopes.end(), scope) != scopes.end(); };
  return holds(k_scope_write_events) && holds(k_scope_app_created);
}

std::shared_ptr<GoogleCalendarState> GoogleCalendarState::for_app(const lib::AppConfig& config,
                                                                  std::shared_ptr<platform::Keychain> keychain) {
  // The configured redirect wait counts only together with a configured base URL; without one it
  // is ignored in favour of the default.
  if (config.google_base_url.empty())
    return std::make_shared<GoogleCalendarState>(GoogleEndpoints::defaults(), k_default_redirect_wait,
                                                 std::move(keychain));
  return std::make_shared<GoogleCalendarState>(GoogleEndpoints::all_at(config.google_base_url),
                                               config.google_redirect_wait, std::move(keychain));
}

GoogleCalendarState::GoogleCalendarState(GoogleEndpoints endpoints_in, std::chrono::milliseconds wait,
                                         std::shared_ptr<platform::Keychain> keychain)
    : endpoints(std::move(endpoints_in)),
      oauth_redirect_wait(wait),
      api_client(http_client::api()),
      account_store(std::move(keychain)) {}

base::Result<std::vector<std::string>, errors::CommandError> listed_account_ids(const lib::AppHandle& app) {
  const auto state = app.try_state<GoogleCalendarState>();
  // A state that is not managed is an error, not an empty list, so callers can tell it from having
  // no accounts.
  if (!state)
    return base::fail(
        errors::CommandError(errors::CommandErrorCode::Internal, "Google Calendar state is not available"));
  auto listed = state->account_store.list();
  if (!listed) return base::fail(errors::to_command_error(std::move(listed).error()));
  std::vector<std::string> ids;
  for (auto& credential : listed.value()) ids.push_back(std::move(credential.account_id));
  return ids;
}

}  // namespace integrations::google_calendar
