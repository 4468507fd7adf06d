#pragma once
// A one-shot channel: one sender, one receiver, at most one value. The
// receiver is awaited from a coroutine on the executor without holding a
// worker; a sender destroyed unsent closes the channel.
#include <coroutine>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "base/result.hpp"
#include "runtime/executor.hpp"

namespace runtime {

/// The receiver's error when the sender went away unsent.
inline constexpr std::string_view k_channel_closed = "channel closed";

namespace detail {
template <class T>
struct OneshotState {
  std::mutex mutex;
  std::optional<T> value;
  bool closed = false;           // the sender is gone
  bool receiver_gone = false;
  std::coroutine_handle<> waiting;
};
}  // namespace detail

template <class T>
class OneshotSender {
 public:
  explicit OneshotSender(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
  OneshotSender(OneshotSender&&) noexcept = default;
  OneshotSender& operator=(OneshotSender&&) noexcept = delete;
  OneshotSender(const OneshotSender&) = delete;
  ~OneshotSender() { finish(std::nullopt); }

  /// Delivers `value`; false when the receiver is gone (the value is
  /// dropped) or a value was sent before.
  bool send(T value) { return finish(std::move(value)); }

 private:
  bool finish(std::optional<T> value) {
    if (!state_) return false;
    std::coroutine_handle<> resume;
    bool delivered = false;
    {
      const std::lock_guard lock(state_->mutex);
      if (state_->closed) return false;
      state_->closed = true;
      if (value && !state_->receiver_gone) {
        state_->value = std::move(value);
        delivered = true;
      }
      resume = std::exchange(state_->waiting, {});
    }
    state_.reset();
    if (resume) resume_on_executor(resume);
    return delivered;
  }

  std::shared_ptr<detail::OneshotState<T>> state_;
};

template <class T>
class OneshotReceiver {
 public:
  explicit OneshotReceiver(std::shared_ptr<detail::OneshotState<T>> state) : state_(std::move(state)) {}
  OneshotReceiver(OneshotReceiver&&) noexcept = default;
  OneshotReceiver(const OneshotReceiver&) = delete;
  ~OneshotReceiver() {
    if (!state_) return;
    const std::lock_guard lock(state_->mutex);
    state_->receiver_gone = true;
  }

  /// `co_await receiver`: the value, or `k_channel_closed` when the sender
  /// went away unsent. Await once.
  bool await_ready() const noexcept { return false; }
  bool await_suspend(std::coroutine_handle<> handle) {
    const std::lock_guard lock(state_->mutex);
    if (state_->closed) return false;
    state_->waiting = handle;
    return true;
  }
  base::Result<T, std::string> await_resume() {
    const std::lock_guard lock(state_->mutex);
    if (!state_->value) return base::fail(std::string(k_channel_closed));
    return std::move(*std::exchange(state_->value, std::nullopt));
  }

 private:
  std::shared_ptr<detail::OneshotState<T>> state_;
};

/// A connected sender and receiver.
template <class T>
std::pair<OneshotSender<T>, OneshotReceiver<T>> oneshot() {
  auto state = std::make_shared<detail::OneshotState<T>>();
  return {OneshotSender<T>(state), OneshotReceiver<T>(state)};
}

}  // namespace runtime
