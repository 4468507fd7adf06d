#pragma once
// A lazily started coroutine that one awaiter awaits: command bodies and
// background work on the executor are written as Task<T> coroutines.
//
// Compiler hazard (g++ 12): inside a coroutine, a lambda with captures by
// value or a braced aggregate temporary built within a co_await expression is
// destroyed more than once. Build such objects in a local variable first, or
// capture by reference; calls like `co_await f(std::string(x))` are fine.
#include <atomic>
#include <coroutine>
#include <exception>
#include <optional>
#include <utility>

namespace runtime {

template <class T>
class Task;

namespace detail {

// The awaiter starts the task with a plain call and suspends only if the task
// did not finish meanwhile; whichever of the two sides gets second to the
// hand-off flag resumes the awaiter. Unlike returning the awaiter's handle
// from final_suspend alone, a loop that awaits many tasks finishing at once
// does not grow the stack in builds without tail calls.
struct PromiseBase {
  std::coroutine_handle<> continuation;
  std::exception_ptr failure;
  std::atomic<bool> handoff{false};

  struct FinalAwaiter {
    bool await_ready() const noexcept { return false; }
    template <class Promise>
    std::coroutine_handle<> await_suspend(std::coroutine_handle<Promise> done) const noexcept {
      auto& promise = done.promise();
      if (promise.handoff.exchange(true, std::memory_order_acq_rel) && promise.continuation)
        return promise.continuation;
      return std::noop_coroutine();
    }
    void await_resume() const noexcept {}
  };

  std::suspend_always initial_suspend() const noexcept { return {}; }
  FinalAwaiter final_suspend() const noexcept { return {}; }
  // A body that throws has a bug; the failure travels to the awaiter, whose
  // root (the dispatcher or `spawn`) turns it into an answer or a log record.
  void unhandled_exception() noexcept { failure = std::current_exception(); }

  /// Runs the task until it finishes or suspends; true when the awaiter must
  /// suspend (the task will resume it).
  bool start(std::coroutine_handle<> self, std::coroutine_handle<> awaiter) {
    continuation = awaiter;
    self.resume();
    return !handoff.exchange(true, std::memory_order_acq_rel);
  }
};

}  // namespace detail

/// Move-only. Nothing runs until the task is awaited (or handed to `spawn` or
/// `block_on`); destroying a task that never ran releases its frame.
template <class T>
class [[nodiscard]] Task {
 public:
  struct promise_type : detail::PromiseBase {
    std::optional<T> value;
    Task get_return_object() noexcept {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    template <class U>
    void return_value(U&& v) {
      value.emplace(std::forward<U>(v));
    }
  };

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> awaiter) { return handle_.promise().start(handle_, awaiter); }
  T await_resume() {
    auto& promise = handle_.promise();
    if (promise.failure) std::rethrow_exception(promise.failure);
    return std::move(*promise.value);
  }

 private:
  explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

template <>
class [[nodiscard]] Task<void> {
 public:
  struct promise_type : detail::PromiseBase {
    Task get_return_object() noexcept {
      return Task(std::coroutine_handle<promise_type>::from_promise(*this));
    }
    void return_void() noexcept {}
  };

  Task(Task&& other) noexcept : handle_(std::exchange(other.handle_, {})) {}
  Task& operator=(Task&& other) noexcept {
    if (this != &other) {
      if (handle_) handle_.destroy();
      handle_ = std::exchange(other.handle_, {});
    }
    return *this;
  }
  Task(const Task&) = delete;
  Task& operator=(const Task&) = delete;
  ~Task() {
    if (handle_) handle_.destroy();
  }

  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> awaiter) { return handle_.promise().start(handle_, awaiter); }
  void await_resume() {
    if (handle_.promise().failure) std::rethrow_exception(handle_.promise().failure);
  }

 private:
  explicit Task(std::coroutine_handle<promise_type> handle) : handle_(handle) {}
  std::coroutine_handle<promise_type> handle_;
};

}  // namespace runtime
