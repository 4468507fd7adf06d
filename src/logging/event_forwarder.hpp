#pragma once
// Carries log lines to the interface without making the logging code wait.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace logging {

/// Receives one formatted line and its level number (5 error .. 1 trace).
using EventCallback = std::function<void(std::string message, int level)>;

/// Hands lines to a callback on a thread of its own, in the order posted.
class EventForwarder {
 public:
  /// Lines waiting beyond this are dropped: an interface that stops taking
  /// lines must not make the process's memory grow without bound.
  static constexpr std::size_t k_max_pending = 10'000;

  /// Starts the thread; throws std::system_error when it cannot be created.
  explicit EventForwarder(EventCallback callback);
  ~EventForwarder();
  EventForwarder(const EventForwarder&) = delete;
  EventForwarder& operator=(const EventForwarder&) = delete;

  /// Queues one line and returns at once. A callback that throws loses that
  /// line only.
  void post(std::string message, int level);

  /// Delivers every queued line, then ends the thread. Safe to call from the
  /// callback itself (the thread then ends once the callback returns).
  void stop();

  /// True on a forwarder's thread. Records logged there (say, by a callback
  /// reporting a failed emission) are not forwarded again, so a failing
  /// interface cannot feed itself an endless stream of lines.
  static bool on_forwarder_thread() noexcept;

 private:
  struct State;
  std::shared_ptr<State> state_;  // shared with the thread, which may outlive a detach
  std::thread thread_;
};

}  // namespace logging
