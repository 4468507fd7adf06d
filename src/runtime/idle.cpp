#include "runtime/idle.hpp"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace runtime {
namespace {

// Never destroyed: detached workers may finish a job while static destructors
// run at exit.
struct Counter {
  std::atomic<std::int64_t> pending{0};
  std::mutex mutex;
  std::condition_variable idle;
};

Counter& counter() {
  static auto* instance = new Counter();
  return *instance;
}

}  // namespace

bool wait_until_idle(std::chrono::steady_clock::time_point deadline) {
  auto& c = counter();
  std::unique_lock lock(c.mutex);
  return c.idle.wait_until(lock, deadline, [&c] { return c.pending.load() == 0; });
}

namespace detail {

void work_queued() noexcept { counter().pending.fetch_add(1); }

void work_done() noexcept {
  auto& c = counter();
  if (c.pending.fetch_sub(1) != 1) return;
  // Taking the lock orders this wake-up after a waiter's check of the count,
  // so the waiter cannot miss it.
  std::lock_guard lock(c.mutex);
  c.idle.notify_all();
}

}  // namespace detail
}  // namespace runtime
