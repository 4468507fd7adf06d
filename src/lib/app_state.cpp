/*
 * Hands out claims on engagements, cancel flags and the re-ranker permit. A claim is a map entry
 * holding a generation number, and the slot given to the caller erases it on destruction only if
 * the number still matches. Claims and flags have separate mutexes, and neither is held while
 * waiting for a permit.
 */
#include "lib/app_state.hpp"

#include <chrono>
#include <thread>

namespace lib {
namespace {

// The re-ranker is loaded rarely and holds its permit for minutes, so a coarse
// poll costs nothing and keeps cancellation prompt enough.
constexpr auto k_vlm_poll_interval = std::chrono::milliseconds(200);

}  // namespace

CullSlot& CullSlot::operator=(CullSlot&& other) noexcept {
  if (this != &other) {
    // The slot's old claim must go before its fields are overwritten, or nothing would be left to
    // erase it by. The moved-from slot has a null pointer, so its destructor does nothing.
    release();
    engagement_id_ = std::move(other.engagement_id_);
    active_culls_ = std::move(other.active_culls_);
    generation_ = other.generation_;
  }
  return *this;
}

CullSlot::~CullSlot() { release(); }

void CullSlot::release() noexcept {
  if (!active_culls_) return;
  {
    // The lock ends before the reset below, which may drop the last reference and destroy this
    // mutex.
    std::lock_guard lock(active_culls_->mutex);
    // Example: a slot holds generation 1, the claim is force-released and a second cull claims
    // generation 2. When the first slot dies it finds 2, not 1, and the new claim stays.
    const auto it = active_culls_->claims.find(engagement_id_);
    // A claim of a later generation belongs to a newer cull: leave it.
    if (it != active_culls_->claims.end() && it->second == generation_) active_culls_->claims.erase(it);
  }
  active_culls_.reset();
}

AppState::AppState()
    : active_culls_(std::make_shared<ActiveCulls>()),
      upload_permits_(runtime::Semaphore::create(k_upload_permits)),
      vlm_permit_(runtime::Semaphore::create(1)) {}

std::optional<CullSlot> AppState::claim_cull(std::string_view engagement_id) {
  std::lock_guard lock(active_culls_->mutex);
  // The 0 is a placeholder that no other thread can see, because the lock is held until the real
  // generation is written.
  auto [it, inserted] = active_culls_->claims.try_emplace(std::string(engagement_id), 0);
  if (!inserted) return std::nullopt;
  // Taken under the map's lock, so generations follow the order of claims.
  it->second = next_cull_generation_.fetch_add(1);
  return CullSlot(it->first, active_culls_, it->second);
}

bool AppState::is_cull_active(std::string_view engagement_id) const {
  std::lock_guard lock(active_culls_->mutex);
  return active_culls_->claims.contains(std::string(engagement_id));
}

bool AppState::is_current_claim(std::string_view engagement_id, std::uint64_t generation) const {
  std::lock_guard lock(active_culls_->mutex);
  const auto claim = active_culls_->claims.find(std::string(engagement_id));
  return claim != active_culls_->claims.end() && claim->second == generation;
}

void AppState::force_release_cull(std::string_view engagement_id) {
  std::lock_guard lock(active_culls_->mutex);
  active_culls_->claims.erase(std::string(engagement_id));
}

AppState::CancelFlag AppState::cancel_flag_for(std::string_view engagement_id) {
  std::lock_guard lock(cancel_mutex_);
  // A new entry starts as a null pointer and is filled under the same lock, so concurrent first
  // callers get the same flag.
  auto& flag = cancel_flags_[std::string(engagement_id)];
  if (!flag) flag = std::make_shared<std::atomic<bool>>(false);
  return flag;
}

void AppState::reset_cancel(std::string_view engagement_id) { cancel_flag_for(engagement_id)->exchange(false); }

std::optional<runtime::Semaphore::Permit> AppState::acquire_vlm_permit(std::string_view engagement_id) {
  const auto cancel = cancel_flag_for(engagement_id);
  // A flag left set from an earlier cancel refuses the permit even when it is free, until
  // reset_cancel clears it.
  if (cancel->load()) return std::nullopt;
  for (;;) {
    // Trying and sleeping, rather than blocking on the semaphore, lets the loop look at the flag
    // between attempts.
    auto permit = vlm_permit_->try_acquire();
    if (permit) return std::move(permit).value();
    if (permit.error() == runtime::Semaphore::TryAcquireError::Closed) return std::nullopt;
    std::this_thread::sleep_for(k_vlm_poll_interval);
    if (cancel->load()) return std::nullopt;
  }
}

}  // namespace lib
