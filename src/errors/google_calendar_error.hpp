#pragma once
#include <cstdint>
#include <string>

namespace errors {

enum class GoogleCalendarErrorKind : std::uint8_t {
  NotConnected,
  RedirectTimeout,
  StateMismatch,
  ConsentDenied,
  Unauthorized,
  InsufficientScope,
  NotFound,
  Conflict,
  InvalidGrant,
  AccountMismatch,
  ScopeNotGranted,
  CredentialUnreadable,
  Network,   // carries the sanitised HTTP error
  Keychain,  // carries the keychain's own description of the failure
  Other,     // carries the failure's text
};

/// The error of every Google Calendar operation. The kinds keep this order:
/// it is the order of the code table of the conversion to `CommandError`.
struct GoogleCalendarError {
  GoogleCalendarErrorKind kind;
  std::string text;  // Network, Keychain, Other

  static GoogleCalendarError network(std::string text) { return {GoogleCalendarErrorKind::Network, std::move(text)}; }
  static GoogleCalendarError keychain(std::string text) { return {GoogleCalendarErrorKind::Keychain, std::move(text)}; }
  static GoogleCalendarError other(std::string text) { return {GoogleCalendarErrorKind::Other, std::move(text)}; }

  std::string message() const;
};

}  // namespace errors
