/*
 * Records how long after one shared reference time each named stage was first reached.
 * `mark_process_start` must run before the first `mark`, or the time counts from the clock's own
 * epoch.
 */
#include "platform/gtk/startup_timing.hpp"

#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <string>

#include "imaging/timing.hpp"

namespace platform::gtk::startup_timing {
namespace {

using Clock = std::chrono::steady_clock;
std::atomic<Clock::rep> g_start{0};

}  // namespace

void mark_process_start() noexcept { g_start = Clock::now().time_since_epoch().count(); }

void mark(std::string_view stage) noexcept {
  if (!imaging::timing::enabled()) return;
  static std::mutex mutex;
  static std::set<std::string, std::less<>> seen;
  {
    std::lock_guard lock(mutex);
    // emplace reports false for a stage already seen, which drops repeats from any thread.
    if (!seen.emplace(stage).second) return;
  }
  const auto elapsed = Clock::now() - Clock::time_point(Clock::duration(g_start.load()));
  imaging::timing::record(imaging::timing::global_sink(), "startup", stage, elapsed);
}

}  // namespace platform::gtk::startup_timing
