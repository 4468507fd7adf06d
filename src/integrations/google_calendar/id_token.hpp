#pragma once
// Who signed in: the two claims read from the ID token of the token
// endpoint's answer. The token came over the same TLS connection as the
// exchange, so its signature is not checked.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"

namespace integrations::google_calendar {

struct IdTokenIdentity {
  std::string sub;  // the account's stable id: the account id everywhere
  std::string email;
};

/// The "sub" and "email" strings of the token's payload (its second
/// segment, base64url).
base::Result<IdTokenIdentity, errors::GoogleCalendarError> decode_identity_from_id_token(std::string_view id_token);

}  // namespace integrations::google_calendar
