/*
 * Keeps access tokens in a mutex-guarded map; lookup hands out a copy whatever its age, so callers
 * must test it with is_fresh.
 */
#include "integrations/google_calendar/token_cache.hpp"

#include <algorithm>

#include "base/lock_recover.hpp"

namespace integrations::google_calendar {

namespace {
constexpr std::uint64_t k_longest_lifetime_secs = 10ull * 365 * 24 * 3600;
}  // namespace

bool is_fresh(const CachedToken& token, MonotonicClock::time_point now) {
  // Exactly 300 seconds left is already too little.
  return token.expires_at > now && token.expires_at - now > k_min_token_life;
}

MonotonicClock::time_point expiry_after(MonotonicClock::time_point now, std::uint64_t expires_in) {
  // The cap is applied before the conversion, as a huge unsigned count would overflow the clock's
  // signed range.
  return now + std::chrono::seconds(std::min(expires_in, k_longest_lifetime_secs));
}

std::optional<CachedToken> TokenCache::lookup(std::string_view account_id) const {
  const auto guard = base::lock_recover(mutex_);
  const auto found = entries_.find(std::string(account_id));
  if (found == entries_.end()) return std::nullopt;
  return found->second;
}

void TokenCache::store(std::string_view account_id, CachedToken token) {
  const auto guard = base::lock_recover(mutex_);
  entries_.insert_or_assign(std::string(account_id), std::move(token));
}

void TokenCache::store_for(std::string_view account_id, std::string access_token, std::uint64_t expires_in) {
  // No lock is taken here: store locks the mutex itself, and locking a std::mutex twice on one
  // thread is undefined.
  store(account_id, CachedToken{std::move(access_token), expiry_after(MonotonicClock::now(), expires_in)});
}

void TokenCache::remove(std::string_view account_id) {
  const auto guard = base::lock_recover(mutex_);
  entries_.erase(std::string(account_id));
}

}  // namespace integrations::google_calendar
