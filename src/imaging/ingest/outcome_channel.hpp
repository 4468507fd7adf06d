#pragma once
// The unbounded channel from an import's workers to its manifest writer:
// many senders, one receiver; closed once the last sender is done.
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

#include "imaging/ingest/ingest_result.hpp"

namespace imaging::ingest::runner {

class OutcomeChannel {
 public:
  void send(FileOutcome outcome) {
    {
      std::lock_guard lock(mutex_);
      queue_.push_back(std::move(outcome));
    }
    ready_.notify_one();
  }

  /// No more outcomes will come.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  /// The next outcome, waiting for one; nothing once closed and drained.
  std::optional<FileOutcome> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [&] { return closed_ || !queue_.empty(); });
    if (queue_.empty()) return std::nullopt;
    FileOutcome next = std::move(queue_.front());
    queue_.pop_front();
    return next;
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<FileOutcome> queue_;
  bool closed_ = false;
};

}  // namespace imaging::ingest::runner
