#pragma once
#include <mutex>

namespace base {

/// Takes `mutex` and returns its guard. A holder that failed (threw) while
/// holding the lock released it on the way out, so the lock is always taken
/// and the data keeps whatever content it had.
[[nodiscard]] inline std::unique_lock<std::mutex> lock_recover(std::mutex& mutex) { return std::unique_lock(mutex); }

}  // namespace base
