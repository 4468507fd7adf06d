/*
 * Moves lines from the logging threads to one worker through a bounded, mutex-guarded queue.
 * `post` appends and signals, the worker runs the callback, and `stop` raises a flag that the
 * worker obeys once the queue is empty. The queue, flag and callback live in a `State` the worker
 * co-owns, so they remain valid if it is detached.
 */
#include "logging/event_forwarder.hpp"

#include <pthread.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <utility>

namespace logging {
namespace {

thread_local bool t_forwarder_thread = false;

}  // namespace

struct EventForwarder::State {
  std::mutex mutex;
  std::condition_variable wake;
  std::deque<std::pair<std::string, int>> queue;
  bool stopping = false;
  EventCallback callback;
};

EventForwarder::EventForwarder(EventCallback callback) : state_(std::make_shared<State>()) {
  state_->callback = std::move(callback);
  thread_ = std::thread([state = state_] {
    t_forwarder_thread = true;
    pthread_setname_np(pthread_self(), "log-events");
    std::unique_lock lock(state->mutex);
    for (;;) {
      state->wake.wait(lock, [&] { return state->stopping || !state->queue.empty(); });
      if (state->queue.empty()) return;  // stopping, and everything delivered
      auto [message, level] = std::move(state->queue.front());
      state->queue.pop_front();
      // Released during the callback so that it may call `post` or `stop` itself without
      // deadlocking.
      lock.unlock();
      try {
        state->callback(std::move(message), level);
      } catch (...) {
        // The interface's trouble; the code that logged has long moved on.
      }
      lock.lock();
    }
  });
}

EventForwarder::~EventForwarder() { stop(); }

void EventForwarder::post(std::string message, int level) {
  {
    std::lock_guard lock(state_->mutex);
    // Refusing lines once stopping keeps the final drain finite.
    if (state_->stopping || state_->queue.size() >= k_max_pending) return;
    state_->queue.emplace_back(std::move(message), level);
  }
  state_->wake.notify_one();
}

void EventForwarder::stop() {
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
  }
  state_->wake.notify_one();
  // A later call finds the thread already joined or detached, so the destructor may follow an
  // explicit `stop`.
  if (!thread_.joinable()) return;
  if (thread_.get_id() == std::this_thread::get_id())
    thread_.detach();  // the state it uses is its own share
  else
    thread_.join();
}

bool EventForwarder::on_forwarder_thread() noexcept { return t_forwarder_thread; }

}  // namespace logging
