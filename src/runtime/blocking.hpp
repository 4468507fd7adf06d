#pragma once
// Awaiting blocking work from a coroutine on the executor.
#include <coroutine>
#include <optional>
#include <type_traits>
#include <utility>

#include "base/result.hpp"
#include "runtime/blocking_pool.hpp"
#include "runtime/executor.hpp"

namespace runtime {

template <class F, class R = std::invoke_result_t<F>>
class [[nodiscard]] BlockingCall {
  // g++ 12 destroys the captures of a lambda or braced temporary built inside a
  // co_await expression more than once, which frees captured copies twice.
  // Work captured by reference cannot be hurt by that, and is safe anyway:
  // the awaiting frame outlives the work.
  static_assert(std::is_trivially_destructible_v<F>,
                "capture by reference: co_await spawn_blocking([&] { ... })");

 public:
  explicit BlockingCall(F fn) : fn_(std::move(fn)) {}

  bool await_ready() const noexcept { return false; }
  void await_suspend(std::coroutine_handle<> handle) {
    // The awaiter lives in the suspended frame, so `this` stays valid until
    // the frame is resumed below.
    blocking_pool().post([this, handle] {
      result_.emplace(call_catching<R>(fn_));
      resume_on_executor(handle);
    });
  }
  base::Result<R, TaskFailure> await_resume() { return std::move(*result_); }

 private:
  F fn_;
  std::optional<base::Result<R, TaskFailure>> result_;
};

/// `co_await spawn_blocking(fn)` runs `fn` on the blocking pool without holding
/// a worker of the executor and resumes the caller on a worker with `fn`'s
/// value, or the failure when `fn` threw. `fn` captures by reference.
template <class F>
BlockingCall<F> spawn_blocking(F fn) {
  return BlockingCall<F>(std::move(fn));
}

}  // namespace runtime
