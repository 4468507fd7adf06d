/*
 * Runs queued jobs on detached threads, started when the queue outgrows the idle ones. One mutex
 * guards the queue and the thread counts; a worker releases it while a job runs. Detached threads
 * cannot be joined, so the destructor waits for the thread count to reach zero, and a stopping
 * worker leaves only once the queue is empty.
 */
#include "runtime/blocking_pool.hpp"

#include <pthread.h>

#include <chrono>
#include <thread>

#include "logging/panic_hook.hpp"
#include "runtime/idle.hpp"

namespace runtime {
namespace {
thread_local bool t_on_blocking_pool = false;
}  // namespace

bool on_blocking_pool_thread() noexcept { return t_on_blocking_pool; }

std::string describe_current_exception() {
  return logging::panic_hook::current_exception_text().value_or(std::string(logging::panic_hook::k_non_string_payload));
}

BlockingPool::BlockingPool(std::size_t max_threads, unsigned idle_seconds)
    : max_threads_(max_threads == 0 ? 1 : max_threads), idle_seconds_(idle_seconds) {}

BlockingPool::~BlockingPool() {
  std::unique_lock lock(mutex_);
  stopping_ = true;
  work_ready_.notify_all();
  all_done_.wait(lock, [this] { return threads_ == 0; });
}

void BlockingPool::post(std::function<void()> job) {
  std::lock_guard lock(mutex_);
  jobs_.push_back(std::move(job));
  detail::work_queued();
  // A woken thread stays in `idle_` until it gets the lock back, so the count is held against the
  // whole queue: with one idle thread, a second quick post sees 1 < 2 and may start another.
  if (idle_ >= jobs_.size()) {
    work_ready_.notify_one();
    return;
  }
  if (threads_ < max_threads_) {
    ++threads_;
    try {
      std::thread([this] { worker(); }).detach();
    } catch (const std::system_error&) {
      --threads_;  // the job waits for a running thread
    }
  }
  work_ready_.notify_one();
}

void BlockingPool::worker() {
  pthread_setname_np(pthread_self(), "lf-blocking");
  t_on_blocking_pool = true;
  logging::panic_hook::use_alternate_signal_stack();
  std::unique_lock lock(mutex_);
  for (;;) {
    if (jobs_.empty()) {
      if (stopping_) break;
      ++idle_;
      const bool woke = work_ready_.wait_for(lock, std::chrono::seconds(idle_seconds_),
                                             [this] { return !jobs_.empty() || stopping_; });
      --idle_;
      if (!woke) break;  // idle for too long
      continue;
    }
    auto job = std::move(jobs_.front());
    jobs_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // A raw `post` job that throws loses only itself.
      logging::panic_hook::report_current_exception();
    }
    job = nullptr;  // destroy captures outside the lock
    // Counted as done only after the captures are gone, so wait_until_idle cannot report idle
    // while they are still being destroyed.
    detail::work_done();
    lock.lock();
  }
  --threads_;
  if (threads_ == 0) all_done_.notify_all();
}

BlockingPool& blocking_pool() {
  static auto* pool = new BlockingPool();
  return *pool;
}

}  // namespace runtime
