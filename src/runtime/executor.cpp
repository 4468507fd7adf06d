#include "runtime/executor.hpp"

#include <pthread.h>

#include <algorithm>
#include <asio.hpp>
#include <string>
#include <thread>
#include <vector>

#include "logging/log.hpp"
#include "logging/panic_hook.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/idle.hpp"

namespace runtime {
namespace {

thread_local bool t_on_executor = false;

class Executor {
 public:
  Executor() : guard_(asio::make_work_guard(io_)) {
    // At least two workers, so a body waiting on another task's progress
    // cannot starve the whole executor on a one-core machine.
    const std::size_t count = std::max(2u, std::thread::hardware_concurrency());
    for (std::size_t i = 0; i < count; ++i) {
      std::thread([this] {
        pthread_setname_np(pthread_self(), "lf-runtime");
        logging::panic_hook::use_alternate_signal_stack();
        t_on_executor = true;
        for (;;) {
          try {
            io_.run();
            return;
          } catch (...) {
            // A job posted straight to the context threw: it is a panic of
            // that job; the worker goes on.
            logging::panic_hook::report_current_exception();
          }
        }
      }).detach();
      ++threads_;
    }
  }

  asio::io_context& io() { return io_; }
  std::size_t threads() const { return threads_; }

 private:
  asio::io_context io_;
  asio::executor_work_guard<asio::io_context::executor_type> guard_;
  std::size_t threads_ = 0;
};

// Never destroyed: detached workers may still be inside it when static
// destructors run at exit.
Executor& executor() {
  static auto* instance = new Executor();
  return *instance;
}

struct DetachedRoot {
  struct promise_type {
    DetachedRoot get_return_object() noexcept {
      return {std::coroutine_handle<promise_type>::from_promise(*this)};
    }
    std::suspend_always initial_suspend() const noexcept { return {}; }
    std::suspend_never final_suspend() const noexcept { return {}; }
    void return_void() const noexcept {}
    void unhandled_exception() const noexcept {}
  };
  std::coroutine_handle<promise_type> handle;
};

// A task that ends by throwing has a bug: it is reported as a panic of its
// own and the process goes on.
DetachedRoot run_detached(Task<void> task) {
  try {
    co_await task;
  } catch (...) {
    logging::panic_hook::report_current_exception();
  }
}

}  // namespace

void resume_on_executor(std::coroutine_handle<> handle) {
  detail::work_queued();
  asio::post(executor().io(), [handle] {
    const detail::WorkDone done;
    handle.resume();
  });
}

void post(std::function<void()> job) {
  detail::work_queued();
  asio::post(executor().io(), [job = std::move(job)] {
    const detail::WorkDone done;
    try {
      job();
    } catch (...) {
      logging::panic_hook::report_current_exception();
    }
  });
}

void spawn(Task<void> task) { resume_on_executor(run_detached(std::move(task)).handle); }

bool on_executor_thread() noexcept { return t_on_executor; }

std::size_t executor_threads() noexcept { return executor().threads(); }

void SleepFor::await_suspend(std::coroutine_handle<> handle) const {
  auto timer = std::make_shared<asio::steady_timer>(
      executor().io(), std::chrono::duration_cast<asio::steady_timer::duration>(duration));
  detail::work_queued();
  timer->async_wait([timer, handle](const std::error_code&) {
    const detail::WorkDone done;
    handle.resume();
  });
}

}  // namespace runtime
