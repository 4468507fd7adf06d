#pragma once
// The interface's management of Google accounts: connect one (sign-in,
// checks, keychain), disconnect one (keychain, cache, settings, revocation)
// and list the stored ones. At most ten accounts are connected at once.
#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "errors/google_calendar_error.hpp"
#include "integrations/google_calendar/account_store.hpp"
#include "integrations/google_calendar/state.hpp"
#include "integrations/google_calendar/token_exchange.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace integrations::google_calendar {

/// "read": calendars and events; "mirror": also writing shoot-day events and
/// the product's own calendar.
enum class GoogleCalendarAccess { Read, Mirror };

inline constexpr std::size_t k_max_connected_accounts = 10;

struct GoogleCalendarAccount {
  std::string account_id;
  std::string account_email;
  bool needs_reauthorize = false;
  bool mirror_access = false;
  bool operator==(const GoogleCalendarAccount&) const = default;
};

/// {"accountId", "accountEmail", "needsReauthorize", "mirrorAccess"}.
void to_json(nlohmann::ordered_json& out, const GoogleCalendarAccount& account);

GoogleCalendarAccount account_from_credential(const StoredCredential& credential);

/// The stored accounts in index order. Blocks on the keychain.
base::Result<std::vector<GoogleCalendarAccount>, errors::CommandError> list_accounts_with(const AccountStore& store);

/// Checks a sign-in's tokens (refresh token, ID token, scopes, the login
/// hint's account, the account limit) and stores the account, its index line
/// and its access token. Nothing is stored unless every check passes. Blocks
/// on the keychain.
base::Result<GoogleCalendarAccount, errors::GoogleCalendarError> store_connected_account(
    GoogleCalendarState& state, TokenResponse tokens, bool mirror_access, std::optional<std::string_view> login_hint);

/// Removes the account's index line, entry and cached token; gives the
/// refresh token it had, for revocation. Blocks on the keychain.
base::Result<std::optional<std::string>, errors::GoogleCalendarError> disconnect_account_with(
    const AccountStore& store, TokenCache& cache, std::string_view account_id);

runtime::Task<lib::CommandResult> google_calendar_connect(lib::AppHandle app, std::string client_id,
                                                          std::string client_secret, GoogleCalendarAccess access,
                                                          std::optional<std::string> login_hint);
runtime::Task<lib::CommandResult> google_calendar_disconnect(lib::AppHandle app, std::string account_id);
runtime::Task<lib::CommandResult> google_calendar_accounts(lib::AppHandle app);

}  // namespace integrations::google_calendar

namespace lib {
/// "read" or "mirror"; anything else is refused before the command runs.
template <>
struct ArgReader<integrations::google_calendar::GoogleCalendarAccess> {
  static base::Result<integrations::google_calendar::GoogleCalendarAccess, std::string> read(const Json& value);
};
}  // namespace lib
