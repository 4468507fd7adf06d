#pragma once
// A counting semaphore whose permits are owned objects: a permit goes back when
// its holder destroys it, on whatever thread that happens.
#include <coroutine>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "base/result.hpp"

namespace runtime {

class Semaphore : public std::enable_shared_from_this<Semaphore> {
 public:
  /// One permit; move-only. Its destruction releases it.
  class Permit {
   public:
    Permit(Permit&& other) noexcept = default;
    Permit& operator=(Permit&& other) noexcept;
    Permit(const Permit&) = delete;
    Permit& operator=(const Permit&) = delete;
    ~Permit();

   private:
    friend class Semaphore;
    explicit Permit(std::shared_ptr<Semaphore> owner) : owner_(std::move(owner)) {}
    std::shared_ptr<Semaphore> owner_;
  };

  enum class TryAcquireError { NoPermits, Closed };

  class Acquire;

  /// Semaphores are always shared, so that permits can outlive every other
  /// reference to them.
  static std::shared_ptr<Semaphore> create(std::size_t permits);

  /// A permit when one is free at once.
  base::Result<Permit, TryAcquireError> try_acquire();

  /// `co_await acquire()` waits, without holding a worker, for a permit (first
  /// come, first served) and gives nothing once the semaphore is closed.
  Acquire acquire();

  /// Refuses every later acquisition and wakes every waiter with nothing.
  /// Permits already handed out stay valid.
  void close();

  std::size_t available_permits() const;

 private:
  struct Waiter {
    std::coroutine_handle<> handle;
    bool granted = false;
  };

  explicit Semaphore(std::size_t permits) : permits_(permits) {}
  void release();

  mutable std::mutex mutex_;
  std::size_t permits_;
  bool closed_ = false;
  std::deque<Waiter*> waiters_;
};

class [[nodiscard]] Semaphore::Acquire {
 public:
  explicit Acquire(std::shared_ptr<Semaphore> owner) : owner_(std::move(owner)) {}
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle);
  std::optional<Permit> await_resume();

 private:
  std::shared_ptr<Semaphore> owner_;
  Waiter waiter_;
};

}  // namespace runtime
