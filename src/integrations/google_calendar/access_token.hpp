#pragma once
// Short-lived access tokens for the Calendar API: handed out from the
// in-memory cache while fresh, else obtained with the stored refresh token.
// Every routine here may block on the keychain and the network: call them on
// the blocking pool.
#include <functional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "errors/google_calendar_error.hpp"
#include "integrations/google_calendar/state.hpp"
#include "integrations/google_calendar/token_exchange.hpp"

namespace integrations::google_calendar {

/// A client's credentials as the interface passes them, for one request.
struct ClientCredentials {
  std::string_view client_id;
  std::string_view client_secret;
};

struct RefreshedToken {
  std::string access_token;
  std::string refresh_token;  // the stored one it was obtained with
};

inline constexpr std::string_view k_refreshed_token_rejected =
    "Google rejected a freshly refreshed token; reconnect required";

/// The cached token when it has more than 300 s left, else a refreshed one.
base::Result<std::string, errors::CommandError> get_valid_access_token(GoogleCalendarState& state,
                                                                      std::string_view account_id,
                                                                      const ClientCredentials& client);

/// Refreshes with the stored refresh token and caches the answer, unless the
/// stored credential changed meanwhile (then NotConnected and nothing cached).
/// A refusal with "invalid_grant" marks the account as needing reconnection.
base::Result<RefreshedToken, errors::CommandError> force_refresh_access_token(GoogleCalendarState& state,
                                                                             std::string_view account_id,
                                                                             const ClientCredentials& client);

/// The refresh-token grant at `token_base` + "/token".
base::Result<TokenResponse, errors::GoogleCalendarError> refresh_access_token(std::string_view token_base,
                                                                             const http_client::Client& client,
                                                                             const ClientCredentials& credentials,
                                                                             std::string_view refresh_token);

void forget_cached_token(GoogleCalendarState& state, std::string_view account_id);

/// Clears the stored refresh token if it is still `refresh_token` (a failure
/// to do so is ignored) and forgets the cached token.
void flag_needs_reauthorize(GoogleCalendarState& state, std::string_view account_id, std::string_view refresh_token);

/// A piece of Google work run with an access token; it may run twice.
template <class T>
using TokenOperation = std::function<base::Result<T, errors::GoogleCalendarError>(const std::string& access_token)>;

namespace detail {
/// What the retry wrapper does after the operation's first outcome.
base::Result<RefreshedToken, errors::CommandError> refresh_after_rejection(GoogleCalendarState& state,
                                                                          std::string_view account_id,
                                                                          const ClientCredentials& client);
errors::CommandError second_rejection(GoogleCalendarState& state, std::string_view account_id,
                                      const RefreshedToken& refreshed);
inline bool is_unauthorized(const errors::GoogleCalendarError& error) {
  return error.kind == errors::GoogleCalendarErrorKind::Unauthorized;
}
}  // namespace detail

/// Runs `operation` with a valid token; after a 401 (Unauthorized) refreshes
/// once and runs it again from the start. A second 401 marks the account and
/// fails with calendar_reauthorize_required. Only 401 is retried.
template <class T>
base::Result<T, errors::CommandError> with_token_retry(GoogleCalendarState& state, std::string_view account_id,
                                                       const ClientCredentials& client,
                                                       const TokenOperation<T>& operation) {
  auto token = get_valid_access_token(state, account_id, client);
  if (!token) return base::fail(std::move(token).error());
  auto first = operation(token.value());
  if (first) return std::move(first).value();
  if (!detail::is_unauthorized(first.error())) return base::fail(errors::to_command_error(std::move(first).error()));
  auto refreshed = detail::refresh_after_rejection(state, account_id, client);
  if (!refreshed) return base::fail(std::move(refreshed).error());
  auto second = operation(refreshed.value().access_token);
  if (second) return std::move(second).value();
  if (!detail::is_unauthorized(second.error())) return base::fail(errors::to_command_error(std::move(second).error()));
  return base::fail(detail::second_rejection(state, account_id, refreshed.value()));
}

}  // namespace integrations::google_calendar
