#pragma once
// The token endpoint: the answer it gives to both grants, and the exchange of
// a sign-in's authorization code for tokens.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"

namespace http_client {
class Client;
}

namespace integrations::google_calendar {

struct TokenResponse {
  std::string access_token;
  std::uint64_t expires_in = 0;  // seconds
  std::optional<std::string> refresh_token;
  std::optional<std::string> scope;  // scopes separated by spaces
  std::optional<std::string> id_token;
};

/// The token endpoint's JSON object: "access_token" (string) and "expires_in"
/// (unsigned integer) required, "refresh_token", "scope" and "id_token"
/// strings or null or absent, other keys ignored, a repeated key refused.
std::optional<TokenResponse> parse_token_response(std::string_view body);

struct CodeExchange {
  std::string_view token_base;
  std::string_view client_id;
  std::string_view client_secret;
  std::string_view code;
  std::string_view redirect_uri;
  std::string_view verifier;
};

/// POSTs the authorization-code grant to `token_base` + "/token". Network for
/// no answer; Other for an unreadable 2xx body or, for any other status,
/// "token exchange failed (<status>): <redacted body>". Blocks: run it on the
/// blocking pool.
base::Result<TokenResponse, errors::GoogleCalendarError> exchange_code_for_tokens(const http_client::Client& client,
                                                                                  const CodeExchange& exchange);

}  // namespace integrations::google_calendar
