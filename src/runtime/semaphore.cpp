/*
 * Counts permits under one mutex and hands them to coroutines in arrival order. A coroutine that
 * finds none free queues a pointer to the waiter inside its own awaiter. A release then grants the
 * permit to the front waiter or, with nobody queued, raises the count, while closing empties the
 * queue without granting. Either way the waiter is resumed through the executor once the mutex is
 * dropped, and await_resume reads the granted flag to tell the two apart.
 */
#include "runtime/semaphore.hpp"

#include <utility>
#include <vector>

#include "runtime/executor.hpp"

namespace runtime {

Semaphore::Permit& Semaphore::Permit::operator=(Permit&& other) noexcept {
  if (this != &other) {
    // The permit held until now goes back before its owner is overwritten; a moved-from permit has
    // a null owner and releases nothing.
    if (owner_) owner_->release();
    owner_ = std::move(other.owner_);
  }
  return *this;
}

Semaphore::Permit::~Permit() {
  if (owner_) owner_->release();
}

std::shared_ptr<Semaphore> Semaphore::create(std::size_t permits) {
  return std::shared_ptr<Semaphore>(new Semaphore(permits));
}

base::Result<Semaphore::Permit, Semaphore::TryAcquireError> Semaphore::try_acquire() {
  std::lock_guard lock(mutex_);
  if (closed_) return base::fail(TryAcquireError::Closed);
  // Waiters queue in order; a newcomer does not overtake them.
  if (permits_ == 0 || !waiters_.empty()) return base::fail(TryAcquireError::NoPermits);
  --permits_;
  return Permit(shared_from_this());
}

Semaphore::Acquire Semaphore::acquire() { return Acquire(shared_from_this()); }

void Semaphore::close() {
  std::vector<Waiter*> woken;
  {
    std::lock_guard lock(mutex_);
    closed_ = true;
    woken.assign(waiters_.begin(), waiters_.end());
    waiters_.clear();
  }
  for (auto* waiter : woken) resume_on_executor(waiter->handle);
}

std::size_t Semaphore::available_permits() const {
  std::lock_guard lock(mutex_);
  return permits_;
}

void Semaphore::release() {
  Waiter* next = nullptr;
  {
    std::lock_guard lock(mutex_);
    if (!waiters_.empty()) {
      // The permit passes straight to the longest waiter.
      next = waiters_.front();
      waiters_.pop_front();
      next->granted = true;
    } else {
      ++permits_;
    }
  }
  if (next) resume_on_executor(next->handle);
}

bool Semaphore::Acquire::await_suspend(std::coroutine_handle<> handle) {
  std::lock_guard lock(owner_->mutex_);
  // Returning false resumes the caller at once with granted still false, so await_resume yields
  // nothing.
  if (owner_->closed_) return false;
  if (owner_->permits_ > 0 && owner_->waiters_.empty()) {
    --owner_->permits_;
    waiter_.granted = true;
    return false;
  }
  waiter_.handle = handle;
  owner_->waiters_.push_back(&waiter_);
  return true;
}

std::optional<Semaphore::Permit> Semaphore::Acquire::await_resume() {
  if (!waiter_.granted) return std::nullopt;
  return Permit(owner_);
}

}  // namespace runtime
