#pragma once
// The connected Google accounts and their long-lived credentials, kept only
// in the keychain: one index item listing the account ids in connection
// order, and one item per account holding its credential as JSON.
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.hpp"
#include "errors/google_calendar_error.hpp"
#include "platform/keychain.hpp"

namespace integrations::google_calendar {

/// The keychain the store reads and writes: the system's, or one in memory.
using GoogleCalendarKeychain = platform::Keychain;

inline constexpr std::string_view k_index_key = "google-calendar-accounts";
inline constexpr std::string_view k_entry_key_prefix = "google-calendar:";

struct StoredCredential {
  std::string account_id;
  std::string account_email;  // empty in a placeholder
  /// None: the account must be connected again.
  std::optional<std::string> refresh_token;
  std::vector<std::string> granted_scopes;

  bool operator==(const StoredCredential&) const = default;
};

/// The credential as stored: compact JSON, keys "account_id",
/// "account_email", "refresh_token" (null when none), "granted_scopes".
std::string credential_json(const StoredCredential& credential);
/// The credential in `text`, or none when it does not parse: the three
/// required keys, "refresh_token" absent or null or a string, other keys
/// ignored, a repeated key refused.
std::optional<StoredCredential> parse_credential(std::string_view text);

/// Success when `account_id` is 1 to 255 bytes of printable ASCII other than
/// the space; else Other "invalid Google account id".
base::Result<void, errors::GoogleCalendarError> validate_account_id(std::string_view account_id);

class AccountStore {
 public:
  explicit AccountStore(std::shared_ptr<GoogleCalendarKeychain> keychain);

  /// Held by the connect and disconnect sequences around the unlocked
  /// primitives below; `list`, `load` and `mark_needs_reauthorize` take it
  /// themselves.
  std::mutex& lock() const { return mutex_; }

  // Unlocked primitives.
  base::Result<std::optional<StoredCredential>, errors::GoogleCalendarError> read_entry(
      std::string_view account_id) const;
  base::Result<std::vector<std::string>, errors::GoogleCalendarError> read_index() const;
  base::Result<void, errors::GoogleCalendarError> write_entry(const StoredCredential& credential) const;
  base::Result<void, errors::GoogleCalendarError> write_index(const std::vector<std::string>& account_ids) const;
  /// Removes the account's entry; a missing one is fine.
  base::Result<void, errors::GoogleCalendarError> delete_entry(std::string_view account_id) const;

  // Locked operations.
  /// Every indexed account in index order; an entry that cannot be read is
  /// listed as a placeholder needing reconnection (with a warning), a missing
  /// one is skipped.
  base::Result<std::vector<StoredCredential>, errors::GoogleCalendarError> list() const;
  /// The credential of an indexed account; none for an id not in the index.
  base::Result<std::optional<StoredCredential>, errors::GoogleCalendarError> load(std::string_view account_id) const;
  /// Clears the stored refresh token when it is still `refresh_token`; a
  /// token replaced meanwhile is left alone.
  base::Result<void, errors::GoogleCalendarError> mark_needs_reauthorize(std::string_view account_id,
                                                                        std::string_view refresh_token) const;

 private:
  std::shared_ptr<GoogleCalendarKeychain> keychain_;
  mutable std::mutex mutex_;
};

}  // namespace integrations::google_calendar
