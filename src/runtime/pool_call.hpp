#pragma once
// Blocking steps whose caller stays on the blocking pool between them.
#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "runtime/blocking_pool.hpp"

namespace runtime {

/// True on a thread of a `BlockingPool`, where blocking work may run directly.
bool on_blocking_pool_thread() noexcept;

/// Like `BlockingCall`, but the caller goes on where the work ran: on a
/// blocking-pool thread the work runs right there, without a hand-off; from
/// anywhere else it is posted to the pool and the caller resumes on that pool
/// thread. For a chain of blocking steps with little between them (one
/// upload after another), where two thread switches per step would cost more
/// than the step's own waiting. The caller must only block in such calls
/// and must hop back (a `spawn_blocking`, a timer) before work that belongs
/// on the executor.
template <class F, class R = std::invoke_result_t<F>>
class [[nodiscard]] PoolCall {
  static_assert(std::is_trivially_destructible_v<F>,
                "capture by reference: co_await continue_blocking([&] { ... })");

 public:
  explicit PoolCall(F fn) : fn_(std::move(fn)) {}

  bool await_ready() {
    if (!on_blocking_pool_thread()) return false;
    run();
    return true;
  }
  void await_suspend(std::coroutine_handle<> handle) {
    blocking_pool().post([this, handle] {
      run();
      handle.resume();
    });
  }
  base::Result<R, TaskFailure> await_resume() { return std::move(*result_); }

 private:
  void run() {
    try {
      if constexpr (std::is_void_v<R>) {
        fn_();
        result_.emplace();
      } else {
        result_.emplace(fn_());
      }
    } catch (...) {
      result_.emplace(base::fail(TaskFailure{describe_current_exception()}));
    }
  }

  F fn_;
  std::optional<base::Result<R, TaskFailure>> result_;
};

/// `co_await continue_blocking(fn)`: `fn`'s value (or its failure) with the
/// caller left on a blocking-pool thread; see `PoolCall`.
template <class F>
PoolCall<F> continue_blocking(F fn) {
  return PoolCall<F>(std::move(fn));
}

}  // namespace runtime
