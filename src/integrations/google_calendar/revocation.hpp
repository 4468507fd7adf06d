#pragma once
// Best-effort revocation of Google grants that are no longer wanted: a
// disconnected account's refresh token, and the grant of a sign-in whose
// result was refused. It runs in the background for at most five seconds and
// its outcome is only logged.
#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"
#include "integrations/google_calendar/account_store.hpp"
#include "integrations/google_calendar/state.hpp"
#include "integrations/google_calendar/token_exchange.hpp"

namespace http_client {
class Client;
}

namespace integrations::google_calendar {

inline constexpr std::chrono::seconds k_revoke_time_limit{5};

/// The grant a sign-in's exchange issued.
struct IssuedGrant {
  std::string account_id;  // the ID token's sub
  std::string token;       // the refresh token, or without one the access token
};

enum class RevokeReason { Disconnect, RejectedConsent };

/// "disconnect" or "rejected consent".
std::string_view reason_word(RevokeReason reason);

/// The grant of `tokens`; none without an ID token or when it does not decode.
std::optional<IssuedGrant> issued_grant(const TokenResponse& tokens);

/// The token to revoke after a refused sign-in: none when there is no grant,
/// when the store cannot be read, or when the account is stored with a
/// refresh token (its working grant must stay); else the grant's token.
/// Blocks on the keychain.
std::optional<std::string> token_to_revoke_on_rejection(const std::optional<IssuedGrant>& grant,
                                                        const AccountStore& store);

/// POSTs `token` to the revocation endpoint. Network for no answer (a
/// `time_limit` reached included); Other "token revoke failed (<status>):
/// <redacted body>" for a status outside 2xx. Blocks.
base::Result<void, errors::GoogleCalendarError> revoke_token(
    const http_client::Client& client, const GoogleEndpoints& endpoints, std::string_view token,
    std::optional<std::chrono::milliseconds> time_limit = std::nullopt);

/// Starts a detached task that revokes `token` within five seconds and logs
/// "Google grant revoked (<reason>)" or the warning "Google grant revoke
/// failed (<reason>): <error>" ("timed out" when the limit is reached).
/// Returns at once; the token never reaches a log line.
void spawn_best_effort_revoke(const GoogleCalendarState& state, std::string token, RevokeReason reason);

}  // namespace integrations::google_calendar
