/*
 * Turns account credentials into keychain items and back. Reads go from keychain text through
 * strict JSON parsing to a typed value, and a keychain failure stays distinct from text that does
 * not parse. The index and the entries are written by separate calls, so one can exist without the
 * other; list and load take the index as the authority on which accounts exist. Both of them and
 * mark_needs_reauthorize hold one non-recursive mutex across their keychain calls, so code that
 * already holds lock() must use only the unlocked primitives, or it would deadlock.
 */
#include "integrations/google_calendar/account_store.hpp"

#include <nlohmann/json.hpp>

#include "base/lock_recover.hpp"
#include "base/strict_json.hpp"
#include "logging/log.hpp"

namespace integrations::google_calendar {
namespace {

using errors::GoogleCalendarError;
using errors::GoogleCalendarErrorKind;
using Json = nlohmann::ordered_json;

constexpr std::string_view k_log_target = "integrations::google_calendar";
constexpr std::size_t k_max_account_id_bytes = 255;

GoogleCalendarError unreadable() { return {GoogleCalendarErrorKind::CredentialUnreadable, {}}; }

std::string entry_key(std::string_view account_id) { return std::string(k_entry_key_prefix) + std::string(account_id); }

// All or nothing: one element that is not a string rejects the whole array, while an empty array
// gives an empty list.
std::optional<std::vector<std::string>> string_list(const Json& value) {
  if (!value.is_array()) return std::nullopt;
  std::vector<std::string> out;
  for (const auto& item : value) {
    if (!item.is_string()) return std::nullopt;
    out.push_back(item.get<std::string>());
  }
  return out;
}

// Only the id is known here; the unset refresh token is what marks the account as needing to be
// connected again.
StoredCredential placeholder(std::string account_id) {
  StoredCredential credential;
  credential.account_id = std::move(account_id);
  return credential;
}

}  // namespace

std::string credential_json(const StoredCredential& credential) {
  Json out = Json::object();
  out["account_id"] = credential.account_id;
  out["account_email"] = credential.account_email;
  // Both branches are spelled as Json because the conditional needs one common type. The null
  // written here is read back by parse_credential as no token.
  out["refresh_token"] = credential.refresh_token ? Json(*credential.refresh_token) : Json(nullptr);
  out["granted_scopes"] = credential.granted_scopes;
  // With the replace handler, invalid UTF-8 in a field becomes U+FFFD; the library's default
  // handler would throw instead.
  return out.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::optional<StoredCredential> parse_credential(std::string_view text) {
  const auto value = base::parse_strict_ordered_json(text);
  if (!value || !value->is_object()) return std::nullopt;
  const auto id = value->find("account_id");
  const auto email = value->find("account_email");
  const auto scopes = value->find("granted_scopes");
  if (id == value->end() || !id->is_string() || email == value->end() || !email->is_string() ||
      scopes == value->end())
    return std::nullopt;
  auto scope_list = string_list(*scopes);
  if (!scope_list) return std::nullopt;
  StoredCredential credential;
  credential.account_id = id->get<std::string>();
  credential.account_email = email->get<std::string>();
  credential.granted_scopes = std::move(*scope_list);
  // Absent and null both leave the token unset, but another type, such as the number 5, rejects
  // the whole credential instead of passing for an account without a token.
  if (const auto token = value->find("refresh_token"); token != value->end() && !token->is_null()) {
    if (!token->is_string()) return std::nullopt;
    credential.refresh_token = token->get<std::string>();
  }
  return credential;
}

base::Result<void, GoogleCalendarError> validate_account_id(std::string_view account_id) {
  bool valid = !account_id.empty() && account_id.size() <= k_max_account_id_bytes;
  // Bytes from 0x80 up are refused whether char is signed or not: as negative values they fail the
  // lower bound, as positive ones the upper.
  for (const char c : account_id) valid = valid && c >= 0x21 && c <= 0x7E;
  if (!valid) return base::fail(GoogleCalendarError::other("invalid Google account id"));
  return {};
}

AccountStore::AccountStore(std::shared_ptr<GoogleCalendarKeychain> keychain) : keychain_(std::move(keychain)) {}

base::Result<std::optional<StoredCredential>, GoogleCalendarError> AccountStore::read_entry(
    std::string_view account_id) const {
  auto stored = keychain_->get(entry_key(account_id));
  if (!stored) return base::fail(GoogleCalendarError::keychain(stored.error()));
  // A missing item is a success holding an empty optional, so callers can tell it from an entry
  // that exists but does not parse.
  if (!stored.value()) return std::optional<StoredCredential>();
  auto credential = parse_credential(*stored.value());
  if (!credential) return base::fail(unreadable());
  return credential;
}

base::Result<std::vector<std::string>, GoogleCalendarError> AccountStore::read_index() const {
  auto stored = keychain_->get(k_index_key);
  if (!stored) return base::fail(GoogleCalendarError::keychain(stored.error()));
  // No index item reads as zero accounts, not as an error.
  if (!stored.value()) return std::vector<std::string>();
  const auto value = base::parse_strict_ordered_json(*stored.value());
  auto ids = value ? string_list(*value) : std::nullopt;
  if (!ids) return base::fail(unreadable());
  return std::move(*ids);
}

base::Result<void, GoogleCalendarError> AccountStore::write_entry(const StoredCredential& credential) const {
  auto written = keychain_->set(entry_key(credential.account_id), credential_json(credential));
  if (!written) return base::fail(GoogleCalendarError::keychain(written.error()));
  return {};
}

base::Result<void, GoogleCalendarError> AccountStore::write_index(const std::vector<std::string>& account_ids) const {
  auto written = keychain_->set(k_index_key, Json(account_ids).dump(-1, ' ', false, Json::error_handler_t::replace));
  if (!written) return base::fail(GoogleCalendarError::keychain(written.error()));
  return {};
}

base::Result<void, GoogleCalendarError> AccountStore::delete_entry(std::string_view account_id) const {
  auto removed = keychain_->remove(entry_key(account_id));
  if (!removed) return base::fail(GoogleCalendarError::keychain(removed.error()));
  return {};
}

base::Result<std::vector<StoredCredential>, GoogleCalendarError> AccountStore::list() const {
  const auto guard = base::lock_recover(mutex_);
  auto index = read_index();
  if (!index) return base::fail(std::move(index).error());
  std::vector<StoredCredential> out;
  for (const auto& id : index.value()) {
    auto entry = read_entry(id);
    // A keychain error or bad JSON costs only this account its details, and the id from the index
    // keeps it in the list. A failure to read the index itself fails the whole call.
    if (!entry) {
      LF_WARN(k_log_target, "A Google Calendar account entry could not be read; listing it as needing reconnect");
      out.push_back(placeholder(id));
    } else if (entry.value()) {
      out.push_back(std::move(*entry.value()));
    }
  }
  return out;
}

base::Result<std::optional<StoredCredential>, GoogleCalendarError> AccountStore::load(
    std::string_view account_id) const {
  const auto guard = base::lock_recover(mutex_);
  auto index = read_index();
  if (!index) return base::fail(std::move(index).error());
  bool indexed = false;
  for (const auto& id : index.value()) indexed = indexed || id == account_id;
  // An entry left behind without its index line counts as not connected, even when its credential
  // is intact.
  if (!indexed) return std::optional<StoredCredential>();
  return read_entry(account_id);
}

base::Result<void, GoogleCalendarError> AccountStore::mark_needs_reauthorize(std::string_view account_id,
                                                                            std::string_view refresh_token) const {
  const auto guard = base::lock_recover(mutex_);
  auto entry = read_entry(account_id);
  if (!entry) return base::fail(std::move(entry).error());
  // The comparison and the write share one lock. If a caller reports token A while a new sign-in
  // has already stored B, B differs from A and stays; a missing entry or an already cleared token
  // is also a success with nothing written.
  if (!entry.value() || !entry.value()->refresh_token || *entry.value()->refresh_token != refresh_token) return {};
  auto credential = std::move(*entry.value());
  credential.refresh_token.reset();
  return write_entry(credential);
}

}  // namespace integrations::google_calendar
