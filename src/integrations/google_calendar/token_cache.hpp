#pragma once
// At most one access token per Google account, in memory only: never written
// anywhere and gone when the process ends.
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

namespace integrations::google_calendar {

using MonotonicClock = std::chrono::steady_clock;

struct CachedToken {
  std::string access_token;
  MonotonicClock::time_point expires_at;
};

/// Handed out only with strictly more than this left.
inline constexpr std::chrono::seconds k_min_token_life{300};

/// True when `token` has strictly more than `k_min_token_life` left at `now`.
bool is_fresh(const CachedToken& token, MonotonicClock::time_point now);

/// `now` plus `expires_in` whole seconds; a lifetime the clock cannot hold is
/// cut to ten years.
MonotonicClock::time_point expiry_after(MonotonicClock::time_point now, std::uint64_t expires_in);

/// The map from account id to its token. Its lock is held for one lookup,
/// store or removal, never longer.
class TokenCache {
 public:
  std::optional<CachedToken> lookup(std::string_view account_id) const;
  /// Replaces the account's entry as a whole.
  void store(std::string_view account_id, CachedToken token);
  /// Stores `access_token` expiring `expires_in` seconds from now.
  void store_for(std::string_view account_id, std::string access_token, std::uint64_t expires_in);
  void remove(std::string_view account_id);

 private:
  mutable std::mutex mutex_;
  std::unordered_map<std::string, CachedToken> entries_;
};

}  // namespace integrations::google_calendar
