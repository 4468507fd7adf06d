/*
 * Turns a compact JWT into an account identity while ignoring its header and signature: the text
 * after the first dot is cut out, decoded from base64url and parsed as JSON, and two string claims
 * are copied from it. A failure at one step ends the work with an error text naming that step.
 */
#include "integrations/google_calendar/id_token.hpp"

#include <nlohmann/json.hpp>

#include "integrations/google_calendar/oauth_codec.hpp"

namespace integrations::google_calendar {

base::Result<IdTokenIdentity, errors::GoogleCalendarError> decode_identity_from_id_token(std::string_view id_token) {
  using errors::GoogleCalendarError;
  const auto first = id_token.find('.');
  if (first == std::string_view::npos) return base::fail(GoogleCalendarError::other("malformed id_token"));
  std::string_view payload = id_token.substr(first + 1);
  // A missing second dot gives npos, which keeps the rest: "h.p" and "h.p.s" both yield "p".
  payload = payload.substr(0, payload.find('.'));
  while (payload.ends_with('=')) payload.remove_suffix(1);
  auto bytes = base64url_decode(payload);
  if (!bytes) return base::fail(GoogleCalendarError::other("id_token decode failed: " + bytes.error()));
  nlohmann::json claims;
  try {
    claims = nlohmann::json::parse(bytes.value());
  } catch (const nlohmann::json::exception& e) {
    return base::fail(GoogleCalendarError::other(std::string("id_token parse failed: ") + e.what()));
  }
  // Null also for a payload that is not an object and for a claim of another type, so {"sub": 7}
  // counts as missing.
  const auto claim = [&](const char* name) -> const nlohmann::json* {
    if (!claims.is_object()) return nullptr;
    const auto found = claims.find(name);
    return found != claims.end() && found->is_string() ? &*found : nullptr;
  };
  const auto* sub = claim("sub");
  if (sub == nullptr) return base::fail(GoogleCalendarError::other("id_token missing sub claim"));
  const auto* email = claim("email");
  if (email == nullptr) return base::fail(GoogleCalendarError::other("id_token missing email claim"));
  return IdTokenIdentity{sub->get<std::string>(), email->get<std::string>()};
}

}  // namespace integrations::google_calendar
