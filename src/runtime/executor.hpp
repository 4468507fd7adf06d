#pragma once
// The multi-threaded asynchronous executor that carries command bodies and
// background tasks. Its workers must never block for long: file, database and
// CPU work goes to the blocking pool (`spawn_blocking`), image work to the
// data-parallel pool.
#include <chrono>
#include <coroutine>
#include <cstddef>
#include <functional>
#include <future>
#include <memory>
#include <utility>

#include "runtime/task.hpp"

namespace runtime {

/// Resumes `handle` on a worker of the executor, started on first use and never
/// torn down.
void resume_on_executor(std::coroutine_handle<> handle);

/// Runs `job` on a worker. A job that throws loses only itself.
void post(std::function<void()> job);

/// Starts `task` on a worker and lets it run to completion with no owner. A
/// task that ends by throwing is logged and dropped.
void spawn(Task<void> task);

/// True on a thread of the executor.
bool on_executor_thread() noexcept;

/// Number of worker threads.
std::size_t executor_threads() noexcept;

/// `co_await sleep_for(d)` suspends the caller for at least `d` without holding
/// a worker, then resumes it on a worker.
struct SleepFor {
  std::chrono::nanoseconds duration;
  bool await_ready() const noexcept { return duration.count() <= 0; }
  void await_suspend(std::coroutine_handle<> handle) const;
  void await_resume() const noexcept {}
};
inline SleepFor sleep_for(std::chrono::nanoseconds duration) { return SleepFor{duration}; }

/// `co_await resume_on_worker()` moves the caller onto a worker; used by code
/// that may have been resumed on another thread.
struct ResumeOnWorker {
  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) const { resume_on_executor(handle); }
  void await_resume() const noexcept {}
};
inline ResumeOnWorker resume_on_worker() { return {}; }

namespace detail {
template <class T>
Task<void> fulfil(Task<T> task, std::shared_ptr<std::promise<T>> out) {
  try {
    if constexpr (std::is_void_v<T>) {
      co_await task;
      out->set_value();
    } else {
      out->set_value(co_await task);
    }
  } catch (...) {
    out->set_exception(std::current_exception());
  }
}
}  // namespace detail

/// Runs `task` on the executor and blocks the calling thread until it ends;
/// rethrows what the task threw. For entry points, tools and tests: never call
/// it on a worker of the executor.
template <class T>
T block_on(Task<T> task) {
  auto out = std::make_shared<std::promise<T>>();
  auto done = out->get_future();
  spawn(detail::fulfil(std::move(task), out));
  return done.get();
}

}  // namespace runtime
