#pragma once
// Blocking steps whose caller stays on the blocking pool between them.
#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "runtime/blocking_pool.hpp"

namespace runtime {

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
    result_.emplace(call_catching<R>(fn_));
    return true;
  }
  void await_suspend(std::coroutine_handle<> handle) {
    blocking_pool().post([this, handle] {
      result_.emplace(call_catching<R>(fn_));
      handle.resume();
    });
  }
  base::Result<R, TaskFailure> await_resume() { return std::move(*result_); }

 private:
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
