#pragma once
// What every Google Calendar command shares: Google's endpoints, the sign-in
// wait, the HTTP client, the one account store and the in-memory cache of
// access tokens. Created once at start-up and never replaced.
#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "integrations/google_calendar/account_store.hpp"
#include "integrations/google_calendar/token_cache.hpp"
#include "lib/app_handle.hpp"
#include "platform/keychain.hpp"

namespace http_client {
class Client;
}

namespace integrations::google_calendar {

/// Four absolute base URLs without a trailing slash; requests append a path
/// beginning with "/".
struct GoogleEndpoints {
  std::string auth_base;    // + "/o/oauth2/v2/auth"
  std::string token_base;   // + "/token"
  std::string api_base;     // + "/calendar/v3/..."
  std::string revoke_base;  // + "/revoke"

  /// Google's published hosts: the only ones the application uses.
  static GoogleEndpoints defaults();
  /// All four at `base` (a test stand-in that serves every path).
  static GoogleEndpoints all_at(std::string_view base);
};

// Scope names, compared as whole strings, exactly.
inline constexpr std::string_view k_scope_read = "https://www.googleapis.com/auth/calendar.readonly";
inline constexpr std::string_view k_scope_write_events = "https://www.googleapis.com/auth/calendar.events";
inline constexpr std::string_view k_scope_app_created = "https://www.googleapis.com/auth/calendar.app.created";

/// The page where a user withdraws the application's access to the account.
inline constexpr std::string_view k_account_permissions_page = "https://myaccount.google.com/permissions";

inline constexpr std::chrono::seconds k_default_redirect_wait{60};

/// True when `scopes` holds the write-events scope and the app-created scope.
bool has_mirror_access(const std::vector<std::string>& scopes);

class GoogleCalendarState {
 public:
  /// The state of the application over `keychain` (the system keychain whose
  /// service name is the application identifier, or a test double): Google's
  /// endpoints and a 60-second redirect wait, unless `config` points the
  /// integration at a stand-in.
  static std::shared_ptr<GoogleCalendarState> for_app(const lib::AppConfig& config,
                                                      std::shared_ptr<platform::Keychain> keychain);

  GoogleCalendarState(GoogleEndpoints endpoints, std::chrono::milliseconds oauth_redirect_wait,
                      std::shared_ptr<platform::Keychain> keychain);

  const GoogleEndpoints endpoints;
  const std::chrono::milliseconds oauth_redirect_wait;
  /// The core's one API client.
  const http_client::Client& api_client;
  const AccountStore account_store;
  TokenCache token_cache;
};

/// The ids of the accounts the store lists, in index order, from the
/// application's managed `GoogleCalendarState`; no state managed is the
/// internal error "Google Calendar state is not available". Blocks on the
/// keychain.
base::Result<std::vector<std::string>, errors::CommandError> listed_account_ids(const lib::AppHandle& app);

}  // namespace integrations::google_calendar
