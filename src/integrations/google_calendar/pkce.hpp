#pragma once
// The secrets of one sign-in: the PKCE pair (S256) and the state that ties the
// browser's redirect to this sign-in. Drawn anew for every sign-in.
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"

namespace integrations::google_calendar {

struct PkcePair {
  std::string verifier;   // 43 characters of base64url
  std::string challenge;  // base64url of the SHA-256 of the verifier's text
};

/// 32 bytes of the secure random source in base64url: the verifier, and its
/// S256 challenge. Fails only when the random source does.
base::Result<PkcePair, errors::GoogleCalendarError> generate_pkce_pair();
/// 32 secure random bytes in base64url.
base::Result<std::string, errors::GoogleCalendarError> generate_csrf_state();
/// The S256 challenge of `verifier`.
std::string pkce_challenge(std::string_view verifier);

}  // namespace integrations::google_calendar
