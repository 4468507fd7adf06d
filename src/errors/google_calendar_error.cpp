/*
 * Builds the display text of a Google Calendar error from its kind: most kinds have a fixed
 * sentence, and the others return the text stored with the error.
 */
#include "errors/google_calendar_error.hpp"

namespace errors {

// For the kinds with a fixed sentence the text member is ignored, even if it was set.
std::string GoogleCalendarError::message() const {
  using enum GoogleCalendarErrorKind;
  switch (kind) {
    case NotConnected: return "Google Calendar is not connected";
    case RedirectTimeout: return "timed out waiting for the Google OAuth redirect";
    case StateMismatch: return "OAuth state mismatch on the loopback callback";
    case ConsentDenied: return "the Google consent screen was dismissed without granting access";
    case Unauthorized: return "Google API returned 401 Unauthorized";
    case InsufficientScope: return "the stored Google grant is missing a scope this operation needs";
    case NotFound: return "the Google Calendar resource does not exist";
    case Conflict: return "the Google Calendar resource id is already taken";
    case InvalidGrant: return "Google refresh token is no longer valid; reconnect required";
    case AccountMismatch: return "the Google account differs from the one connected";
    case ScopeNotGranted: return "Google did not grant the requested calendar permission";
    case CredentialUnreadable: return "the stored Google credential is unreadable; reconnect required";
    // These three carry their own description, which is returned without a prefix; an empty text
    // gives an empty message.
    case Network:
    case Keychain:
    case Other: return text;
  }
  // Reached only by a kind value outside the enumeration.
  return text;
}

}  // namespace errors
