#pragma once
// An unbounded channel from the file-event source's thread to the inbox
// watcher's thread: senders never wait; the receiver waits with a deadline
// and learns when the last sender is gone.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace imaging::edit_bridge {

template <class T>
class EventChannel {
 public:
  enum class Wait { Item, TimedOut, Disconnected };

  /// Held by each producer; the channel disconnects when the last one is
  /// destroyed.
  class Sender {
   public:
    explicit Sender(std::shared_ptr<EventChannel> channel) : channel_(std::move(channel)) {
      std::lock_guard lock(channel_->mutex_);
      ++channel_->senders_;
    }
    Sender(const Sender& other) : Sender(other.channel_) {}
    Sender& operator=(const Sender&) = delete;
    ~Sender() {
      {
        std::lock_guard lock(channel_->mutex_);
        --channel_->senders_;
      }
      channel_->ready_.notify_all();
    }
    void send(T item) const {
      {
        std::lock_guard lock(channel_->mutex_);
        channel_->items_.push_back(std::move(item));
      }
      channel_->ready_.notify_one();
    }

   private:
    std::shared_ptr<EventChannel> channel_;
  };

  /// The next item, waiting until `deadline` (none: without a deadline).
  Wait receive(std::optional<std::chrono::steady_clock::time_point> deadline, T& out) {
    std::unique_lock lock(mutex_);
    const auto ready = [this] { return !items_.empty() || senders_ == 0; };
    if (deadline) {
      if (!ready_.wait_until(lock, *deadline, ready)) return Wait::TimedOut;
    } else {
      ready_.wait(lock, ready);
    }
    if (items_.empty()) return Wait::Disconnected;
    out = std::move(items_.front());
    items_.pop_front();
    return Wait::Item;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  std::size_t senders_ = 0;
};

}  // namespace imaging::edit_bridge
