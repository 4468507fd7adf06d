#pragma once
// The interface's OAuth sign-ins that left the application and have not come
// back yet: "pending-oauth.json" in the data folder, keyed by the OAuth state
// value. The file holds PKCE verifiers: it is readable by its owner only, and
// no verifier or state ever reaches a log line or a message.
#include <nlohmann/json_fwd.hpp>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "errors/command_error.hpp"
#include "lib/app_handle.hpp"
#include "lib/command_table.hpp"
#include "runtime/task.hpp"

namespace commands::pending_oauth {

inline constexpr std::string_view k_pending_file = "pending-oauth.json";
inline constexpr std::size_t k_max_entries = 16;
inline constexpr std::size_t k_max_value_bytes = 512;

struct PendingOAuthEntry {
  std::string state;
  std::string verifier;
  double expires_at = 0;  // milliseconds since the epoch
  std::optional<std::uint32_t> linked_retry_count;
  bool operator==(const PendingOAuthEntry&) const = default;
};

/// {"state", "verifier", "expiresAt", "linkedRetryCount" (left out when
/// none)} in that order.
void to_json(nlohmann::ordered_json& out, const PendingOAuthEntry& entry);
/// The entry in `value`, or none when it does not decode as one.
std::optional<PendingOAuthEntry> parse_entry(const nlohmann::json& value);

/// Serialises every operation on the file; never held with the settings lock.
std::mutex& pending_oauth_lock();

/// Milliseconds since the epoch now; 0 for a clock before 1970.
double now_millis();

/// Stores `entry` after purging expired and undecodable entries, keeping at
/// most 16 (the soonest to expire goes first). internal "Invalid pending
/// sign-in" for a bad entry.
base::Result<void, errors::CommandError> write_at(const std::filesystem::path& directory,
                                                  const PendingOAuthEntry& entry, double now);
/// Removes and returns the entry of `state`; none when there is none.
base::Result<std::optional<PendingOAuthEntry>, errors::CommandError> take_at(const std::filesystem::path& directory,
                                                                            std::string_view state);
/// The number of stored members, expired and undecodable ones included.
std::uint32_t count_at(const std::filesystem::path& directory);

runtime::Task<lib::CommandResult> pending_oauth_write(lib::AppHandle app, PendingOAuthEntry entry);
runtime::Task<lib::CommandResult> pending_oauth_take(lib::AppHandle app, std::string state);
runtime::Task<lib::CommandResult> pending_oauth_count(lib::AppHandle app);

}  // namespace commands::pending_oauth

namespace lib {
template <>
struct ArgReader<commands::pending_oauth::PendingOAuthEntry> {
  static base::Result<commands::pending_oauth::PendingOAuthEntry, std::string> read(const Json& value);
};
}  // namespace lib
