#pragma once
// Knowing when the background work of the process has run out, so that a
// tool can wait for it before exiting instead of cutting a task off half-way.
#include <chrono>

namespace runtime {

/// Waits until no job is queued on or running in the executor or a blocking
/// pool and no `sleep_for` is pending, or until `deadline`; true when that
/// point was reached. A task waiting on anything else (a dedicated thread, a
/// file event, a semaphore held by no running job) is not seen.
bool wait_until_idle(std::chrono::steady_clock::time_point deadline);

namespace detail {
/// Counts one job from when it is queued until it has run; the executor and
/// the blocking pools call these.
void work_queued() noexcept;
void work_done() noexcept;

/// Calls `work_done` when it goes out of scope, however the job ended.
struct WorkDone {
  WorkDone() = default;
  WorkDone(const WorkDone&) = delete;
  WorkDone& operator=(const WorkDone&) = delete;
  ~WorkDone() { work_done(); }
};
}  // namespace detail

}  // namespace runtime
