#pragma once
#include <cstdint>
#include <string>

namespace errors {

enum class GoogleCalendarErrorKind : std::uint8_t {
  NotConnected,
  OAuthTimeout,
  OAuthStateMismatch,
  ConsentDismissed,
  Unauthorized,
  MissingScope,
  NotFound,
  Conflict,
  RefreshTokenInvalid,
  AccountMismatch,
  PermissionNotGranted,
  CredentialUnreadable,
  Network,   // carries the sanitised HTTP error
  Keychain,  // carries which keychain operation failed
  Other,     // carries the failure's text
};

/// The error of every Google Calendar operation.
struct GoogleCalendarError {
  GoogleCalendarErrorKind kind;
  std::string text;  // Network, Keychain, Other

  static GoogleCalendarError network(std::string text) { return {GoogleCalendarErrorKind::Network, std::move(text)}; }
  static GoogleCalendarError keychain(std::string text) { return {GoogleCalendarErrorKind::Keychain, std::move(text)}; }
  static GoogleCalendarError other(std::string text) { return {GoogleCalendarErrorKind::Other, std::move(text)}; }

  std::string message() const;
};

}  // namespace errors
