#pragma once
// Threads for file, database and CPU work that must not hold up the
// asynchronous executor or the main loop.
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>

#include "base/result.hpp"
#include "logging/panic_hook.hpp"

namespace runtime {

/// A blocking job that ended by throwing instead of returning.
struct TaskFailure {
  std::string message;
};

/// The message of the exception being handled, or a fixed text when it
/// carries none.
std::string describe_current_exception();

/// `fn`'s value, or the failure when it threw.
template <class R, class F>
base::Result<R, TaskFailure> call_catching(F& fn) {
  try {
    if constexpr (std::is_void_v<R>) {
      fn();
      return base::Result<R, TaskFailure>();
    } else {
      return base::Result<R, TaskFailure>(fn());
    }
  } catch (...) {
    return base::fail(TaskFailure{describe_current_exception()});
  }
}

/// True on a thread of a `BlockingPool`, where blocking work may run directly.
bool on_blocking_pool_thread() noexcept;

class BlockingPool {
 public:
  /// Threads are started on demand up to `max_threads`; a thread idle for
  /// `idle_seconds` ends.
  explicit BlockingPool(std::size_t max_threads = 64, unsigned idle_seconds = 10);
  /// Runs the queued jobs to completion, then joins every thread.
  ~BlockingPool();
  BlockingPool(const BlockingPool&) = delete;
  BlockingPool& operator=(const BlockingPool&) = delete;

  /// Queues `job`. A job that throws is reported as a panic and ends; the pool
  /// goes on.
  void post(std::function<void()> job);

  /// Runs `fn` on the pool; the future holds its value, or the failure when it
  /// threw.
  template <class F, class R = std::invoke_result_t<F>>
  std::future<base::Result<R, TaskFailure>> spawn(F fn) {
    auto promise = std::make_shared<std::promise<base::Result<R, TaskFailure>>>();
    auto future = promise->get_future();
    post([promise, fn = std::move(fn)]() mutable {
      try {
        if constexpr (std::is_void_v<R>) {
          fn();
          promise->set_value(base::Result<R, TaskFailure>());
        } else {
          promise->set_value(base::Result<R, TaskFailure>(fn()));
        }
      } catch (...) {
        logging::panic_hook::report_current_exception();
        promise->set_value(base::fail(TaskFailure{describe_current_exception()}));
      }
    });
    return future;
  }

 private:
  void worker();

  std::mutex mutex_;
  std::condition_variable work_ready_;
  std::condition_variable all_done_;
  std::deque<std::function<void()>> jobs_;
  std::size_t max_threads_;
  unsigned idle_seconds_;
  std::size_t threads_ = 0;
  std::size_t idle_ = 0;
  bool stopping_ = false;
};

/// The process-wide blocking pool, started on first use and never torn down
/// (jobs still running at exit are not waited for).
BlockingPool& blocking_pool();

}  // namespace runtime
