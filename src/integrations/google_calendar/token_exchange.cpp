/*
 * Trades an authorization code for tokens with one form POST and decodes the answer strictly.
 * exchange_code_for_tokens sends the form, turns a status that is not a success into an error, and
 * passes a successful body to parse_token_response. The parser gives either a complete response or
 * nothing, which the exchange reports as an undecodable answer.
 */
#include "integrations/google_calendar/token_exchange.hpp"

#include <nlohmann/json.hpp>

#include "integrations/google_calendar/google_http.hpp"
#include "base/strict_json.hpp"

namespace integrations::google_calendar {
namespace {

// A member that may be absent or null; false when it is there as anything
// but a string.
bool optional_text(const nlohmann::ordered_json& object, const char* key, std::optional<std::string>& out) {
  const auto found = object.find(key);
  // Leaves out untouched, so absent and null look the same to the caller.
  if (found == object.end() || found->is_null()) return true;
  if (!found->is_string()) return false;
  out = found->get<std::string>();
  return true;
}

}  // namespace

std::optional<TokenResponse> parse_token_response(std::string_view body) {
  const auto value = base::parse_strict_ordered_json(body);
  if (!value || !value->is_object()) return std::nullopt;
  const auto access = value->find("access_token");
  const auto expires = value->find("expires_in");
  if (access == value->end() || !access->is_string()) return std::nullopt;
  // Refuses a negative, fractional or quoted lifetime: 3599 passes, 3599.0 and "3599" do not.
  if (expires == value->end() || !expires->is_number_unsigned()) return std::nullopt;
  TokenResponse response;
  response.access_token = access->get<std::string>();
  response.expires_in = expires->get<std::uint64_t>();
  // A wrong type in an optional member fails the whole response instead of dropping that member.
  if (!optional_text(*value, "refresh_token", response.refresh_token) ||
      !optional_text(*value, "scope", response.scope) || !optional_text(*value, "id_token", response.id_token))
    return std::nullopt;
  return response;
}

base::Result<TokenResponse, errors::GoogleCalendarError> exchange_code_for_tokens(const http_client::Client& client,
                                                                                  const CodeExchange& exchange) {
  const std::string url = std::string(exchange.token_base) + "/token";
  // OAuth requires redirect_uri to repeat the one from the authorization request and code_verifier
  // to match the challenge sent there; otherwise the server refuses the code.
  auto response = post_form(client, url,
                            {{"client_id", exchange.client_id},
                             {"client_secret", exchange.client_secret},
                             {"code", exchange.code},
                             {"redirect_uri", exchange.redirect_uri},
                             {"grant_type", "authorization_code"},
                             {"code_verifier", exchange.verifier}});
  if (!response) return base::fail(std::move(response).error());
  if (!is_success(response.value().status))
    return base::fail(errors::GoogleCalendarError::other(refusal_text("token exchange failed", response.value(),
                                                            secret_forms({exchange.client_secret, exchange.code, exchange.verifier}))));
  auto tokens = parse_token_response(response.value().body);
  if (!tokens) return base::fail(undecodable_answer(url));
  return std::move(*tokens);
}

}  // namespace integrations::google_calendar
