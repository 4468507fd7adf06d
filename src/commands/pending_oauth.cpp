/*
 * Keeps sign-ins in progress in one JSON object whose keys are the state values. Writing, taking
 * and counting each hold the same mutex while they load the whole file, and the first two save it
 * back before releasing the lock, so no update is lost between threads of this process. Writing
 * also purges expired entries and caps the number kept. The commands at the end run these
 * operations in the data folder through run_blocking.
 */
#include "commands/pending_oauth.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

#include "base/lock_recover.hpp"
#include "command_kit/run_blocking.hpp"
#include "commands/json_object_file.hpp"

namespace commands::pending_oauth {
namespace {

using errors::CommandError;
using errors::CommandErrorCode;

// The file holds PKCE verifiers: owner only.
constexpr unsigned k_file_mode = 0600;

// Accepts 1 to 512 bytes of printable ASCII without the space. Bytes of 0x80 and above fail
// whether char is signed or not: they are either negative or greater than 0x7E.
bool is_valid_token(std::string_view text) {
  return !text.empty() && text.size() <= k_max_value_bytes &&
         std::all_of(text.begin(), text.end(), [](char c) { return c >= 0x21 && c <= 0x7E; });
}

// A template because it reads both the sorted JSON of the file and the JSON type of the command
// arguments. It checks shape and types only; token characters and the range of the expiry are left
// to write_at.
template <class J>
std::optional<PendingOAuthEntry> decode(const J& value) {
  if (!value.is_object()) return std::nullopt;
  const auto state = value.find("state");
  const auto verifier = value.find("verifier");
  const auto expires = value.find("expiresAt");
  if (state == value.end() || !state->is_string() || verifier == value.end() || !verifier->is_string() ||
      expires == value.end() || !expires->is_number())
    return std::nullopt;
  PendingOAuthEntry entry;
  entry.state = state->template get<std::string>();
  entry.verifier = verifier->template get<std::string>();
  entry.expires_at = expires->template get<double>();
  // A null count is treated like a missing one.
  if (const auto count = value.find("linkedRetryCount"); count != value.end() && !count->is_null()) {
    // A count of the wrong kind rejects the whole entry: -1 and 2.0 are not unsigned integers, and
    // 4294967296 is one more than 32 bits can hold.
    if (!count->is_number_unsigned() || count->template get<std::uint64_t>() > std::numeric_limits<std::uint32_t>::max())
      return std::nullopt;
    entry.linked_retry_count = static_cast<std::uint32_t>(count->template get<std::uint64_t>());
  }
  return entry;
}

nlohmann::json stored_form(const PendingOAuthEntry& entry) {
  // A braced list whose elements are all pairs starting with a string becomes a JSON object, not
  // an array.
  nlohmann::json out = {{"state", entry.state}, {"verifier", entry.verifier}, {"expiresAt", entry.expires_at}};
  if (entry.linked_retry_count) out["linkedRetryCount"] = *entry.linked_retry_count;
  return out;
}

base::Result<void, CommandError> save(const std::filesystem::path& directory, const nlohmann::json& entries) {
  return app_settings::write_json_object_atomic(directory, k_pending_file, entries, k_file_mode);
}

}  // namespace

void to_json(nlohmann::ordered_json& out, const PendingOAuthEntry& entry) {
  out = nlohmann::ordered_json::object();
  out["state"] = entry.state;
  out["verifier"] = entry.verifier;
  out["expiresAt"] = entry.expires_at;
  if (entry.linked_retry_count) out["linkedRetryCount"] = *entry.linked_retry_count;
}

std::optional<PendingOAuthEntry> parse_entry(const nlohmann::json& value) { return decode(value); }

std::mutex& pending_oauth_lock() {
  static std::mutex lock;
  return lock;
}

double now_millis() {
  const auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before 1970 would give a negative time; with 0 instead, a positive expiry still
  // counts as in the future.
  if (since.count() < 0) return 0;
  return std::chrono::duration<double>(since).count() * 1000;
}

base::Result<void, CommandError> write_at(const std::filesystem::path& directory, const PendingOAuthEntry& entry,
                                          double now) {
  // Checked before the lock and the file are touched. Finiteness matters because JSON has no
  // infinity or NaN: they would be written as null, and decode would then reject the stored entry.
  if (!is_valid_token(entry.state) || !is_valid_token(entry.verifier) || !std::isfinite(entry.expires_at) ||
      !(entry.expires_at > 0))
    return base::fail(CommandError(CommandErrorCode::Internal, "Invalid pending sign-in"));

  // Held until save returns, so the read, the changes and the write form one step for other users
  // of the lock.
  const auto guard = base::lock_recover(pending_oauth_lock());
  auto entries = app_settings::read_json_object(directory / k_pending_file);
  for (auto it = entries.begin(); it != entries.end();) {
    const auto stored = decode(it.value());
    // An expiry equal to `now` counts as expired: with now at 1000, an entry for 1000 goes and one
    // for 1001 stays. erase returns the following iterator, so the loop must not advance again.
    if (!stored || !(stored->expires_at > now))
      it = entries.erase(it);
    else
      ++it;
  }
  // An entry with the same state is overwritten, so repeating a write does not use up another
  // place.
  entries[entry.state] = stored_form(entry);
  // With 16 live entries and a new state there are 17, and one goes. The new entry competes on
  // equal terms. The purge has left only entries that decode, so expiresAt can be read as a number
  // without another check.
  while (entries.size() > k_max_entries) {
    // Keys come in byte order, so the first of equal expiries wins.
    auto soonest = entries.begin();
    for (auto it = entries.begin(); it != entries.end(); ++it)
      if (it.value()["expiresAt"].get<double>() < soonest.value()["expiresAt"].get<double>()) soonest = it;
    entries.erase(soonest);
  }
  return save(directory, entries);
}

base::Result<std::optional<PendingOAuthEntry>, CommandError> take_at(const std::filesystem::path& directory,
                                                                     std::string_view state) {
  const auto guard = base::lock_recover(pending_oauth_lock());
  auto entries = app_settings::read_json_object(directory / k_pending_file);
  const auto found = entries.find(state);
  if (found == entries.end()) return std::optional<PendingOAuthEntry>();
  // Moved out before the erase, which invalidates `found`.
  const auto removed = std::move(*found);
  entries.erase(found);
  // Saved before the entry is handed out: if the write fails, the caller gets the error and not
  // the verifier, so an entry that was returned is no longer in the file.
  if (auto saved = save(directory, entries); !saved) return base::fail(std::move(saved).error());
  // Expiry is not tested here; the caller receives expiresAt. A member that does not decode has
  // been removed as well and reads as none.
  return decode(removed);
}

std::uint32_t count_at(const std::filesystem::path& directory) {
  const auto guard = base::lock_recover(pending_oauth_lock());
  const auto size = app_settings::read_json_object(directory / k_pending_file).size();
  return static_cast<std::uint32_t>(std::min<std::size_t>(size, std::numeric_limits<std::uint32_t>::max()));
}

runtime::Task<lib::CommandResult> pending_oauth_write(lib::AppHandle app, PendingOAuthEntry entry) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(), [&](const std::filesystem::path& dir) {
    return write_at(dir, entry, now_millis());
  });
}

runtime::Task<lib::CommandResult> pending_oauth_take(lib::AppHandle app, std::string state) {
  co_return co_await command_kit::run_blocking(
      app, command_kit::in_data_dir(), [&](const std::filesystem::path& dir) -> base::Result<lib::Json, CommandError> {
        auto taken = take_at(dir, state);
        if (!taken) return base::fail(std::move(taken).error());
        // JSON null tells the interface that nothing was stored under this state.
        return taken.value() ? lib::Json(*taken.value()) : lib::Json(nullptr);
      });
}

runtime::Task<lib::CommandResult> pending_oauth_count(lib::AppHandle app) {
  co_return co_await command_kit::run_blocking(app, command_kit::in_data_dir(),
                                               [&](const std::filesystem::path& dir) { return count_at(dir); });
}

}  // namespace commands::pending_oauth

namespace lib {

base::Result<commands::pending_oauth::PendingOAuthEntry, std::string>
ArgReader<commands::pending_oauth::PendingOAuthEntry>::read(const Json& value) {
  // Fixed texts only: the reason reaches the interface and the log, and the
  // entry holds a verifier.
  auto entry = commands::pending_oauth::decode(value);
  if (!entry) return base::fail(std::string("not a pending sign-in entry"));
  return std::move(*entry);
}

}  // namespace lib
