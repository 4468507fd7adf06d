/*
 * Supplies access tokens from the cache or by spending the stored refresh token, and updates the
 * cache and the account store when Google turns a grant down. get_valid_access_token falls back to
 * force_refresh_access_token, which loads the credential, sends the request and loads the
 * credential again before it caches the answer. with_token_retry in the header builds on these: a
 * first 401 leads to refresh_after_rejection, a second one to second_rejection.
 */
#include "integrations/google_calendar/access_token.hpp"

#include "http_client/http_client.hpp"
#include "integrations/google_calendar/google_http.hpp"

namespace integrations::google_calendar {
namespace {

using errors::GoogleCalendarError;
using errors::GoogleCalendarErrorKind;

base::Failure<errors::CommandError> command_failure(GoogleCalendarError error) {
  return base::fail(errors::to_command_error(std::move(error)));
}

GoogleCalendarError of_kind(GoogleCalendarErrorKind kind) { return {kind, {}}; }

}  // namespace

base::Result<std::string, errors::CommandError> get_valid_access_token(GoogleCalendarState& state,
                                                                      std::string_view account_id,
                                                                      const ClientCredentials& client) {
  if (const auto cached = state.token_cache.lookup(account_id); cached && is_fresh(*cached, MonotonicClock::now()))
    return cached->access_token;
  auto refreshed = force_refresh_access_token(state, account_id, client);
  if (!refreshed) return base::fail(std::move(refreshed).error());
  return std::move(refreshed).value().access_token;
}

base::Result<RefreshedToken, errors::CommandError> force_refresh_access_token(GoogleCalendarState& state,
                                                                             std::string_view account_id,
                                                                             const ClientCredentials& client) {
  auto stored = state.account_store.load(account_id);
  if (!stored) return command_failure(std::move(stored).error());
  if (!stored.value()) return command_failure(of_kind(GoogleCalendarErrorKind::NotConnected));
  // A stored account without a refresh token is one that has to be reconnected. No request could
  // help it, so its cached token goes too, and the caller sees InvalidGrant rather than
  // NotConnected, which stands for no stored account.
  if (!stored.value()->refresh_token) {
    forget_cached_token(state, account_id);
    return command_failure(of_kind(GoogleCalendarErrorKind::InvalidGrant));
  }
  // A copy of its own, since it is compared with the second load below and returned to the caller,
  // who needs it to flag exactly this grant.
  const std::string refresh_token = *stored.value()->refresh_token;

  auto answer = refresh_access_token(state.endpoints.token_base, state.api_client, client, refresh_token);
  if (!answer) {
    // Only invalid_grant condemns the stored grant. After a network error or another refusal the
    // store and the cache stay as they are, and a later call can try again with the same refresh
    // token.
    if (answer.error().kind == GoogleCalendarErrorKind::InvalidGrant) {
      (void)state.account_store.mark_needs_reauthorize(account_id, refresh_token);
      forget_cached_token(state, account_id);
    }
    return command_failure(std::move(answer).error());
  }

  // The account may have been disconnected, reconnected or marked while the
  // request was under way: a token of a grant no longer stored is dropped.
  auto again = state.account_store.load(account_id);
  if (!again) return command_failure(std::move(again).error());
  // The stored token is optional, and an empty optional differs from any string, so an account
  // marked in the meantime is caught by the same comparison as a reconnected one.
  if (!again.value() || again.value()->refresh_token != refresh_token)
    return command_failure(of_kind(GoogleCalendarErrorKind::NotConnected));

  // Cached before the return statement moves the access token out of the answer.
  state.token_cache.store_for(account_id, answer.value().access_token, answer.value().expires_in);
  return RefreshedToken{std::move(answer).value().access_token, refresh_token};
}

base::Result<TokenResponse, GoogleCalendarError> refresh_access_token(std::string_view token_base,
                                                                     const http_client::Client& client,
                                                                     const ClientCredentials& credentials,
                                                                     std::string_view refresh_token) {
  const std::string url = std::string(token_base) + "/token";
  auto response = post_form(client, url,
                            {{"client_id", credentials.client_id},
                             {"client_secret", credentials.client_secret},
                             {"refresh_token", refresh_token},
                             {"grant_type", "refresh_token"}});
  if (!response) return base::fail(std::move(response).error());
  if (!is_success(response.value().status)) {
    // Looked for in the raw body: Google's refusal names it whatever the shape.
    if (response.value().body.find("invalid_grant") != std::string::npos)
      return base::fail(of_kind(GoogleCalendarErrorKind::InvalidGrant));
    return base::fail(GoogleCalendarError::other(refusal_text("token refresh failed", response.value(),
                                                              secret_forms({credentials.client_secret, refresh_token}))));
  }
  auto tokens = parse_token_response(response.value().body);
  // The error is built from the URL alone; the body is left out, as it may contain tokens.
  if (!tokens) return base::fail(undecodable_answer(url));
  return std::move(*tokens);
}

void forget_cached_token(GoogleCalendarState& state, std::string_view account_id) {
  state.token_cache.remove(account_id);
}

void flag_needs_reauthorize(GoogleCalendarState& state, std::string_view account_id, std::string_view refresh_token) {
  (void)state.account_store.mark_needs_reauthorize(account_id, refresh_token);
  forget_cached_token(state, account_id);
}

namespace detail {

base::Result<RefreshedToken, errors::CommandError> refresh_after_rejection(GoogleCalendarState& state,
                                                                          std::string_view account_id,
                                                                          const ClientCredentials& client) {
  // Forgotten before the refresh, not after it: the rejected token may still count as fresh by its
  // expiry time, and if the refresh failed, get_valid_access_token would go on handing it out.
  forget_cached_token(state, account_id);
  return force_refresh_access_token(state, account_id, client);
}

errors::CommandError second_rejection(GoogleCalendarState& state, std::string_view account_id,
                                      const RefreshedToken& refreshed) {
  // Flags the grant that the refresh was made with, not whatever is stored by now.
  flag_needs_reauthorize(state, account_id, refreshed.refresh_token);
  return errors::CommandError(errors::CommandErrorCode::CalendarReauthorizeRequired, k_refreshed_token_rejected);
}

}  // namespace detail
}  // namespace integrations::google_calendar
