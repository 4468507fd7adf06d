#pragma once
// An HTTP server on 127.0.0.1 for tests that need a real peer: register
// routes on `routes()`, then `start()`; it stops when destroyed.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

namespace httplib {
class Server;
}

namespace test_support {

class LoopbackServer {
 public:
  LoopbackServer();
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  /// Register handlers here before `start()`. Each connection serves one
  /// request, so no idle keep-alive connection delays shutdown.
  httplib::Server& routes();

  /// Binds an ephemeral port and serves on a thread; returns once accepting.
  void start();

  std::uint16_t port() const { return port_; }
  /// "http://127.0.0.1:<port>" followed by `path_and_query`.
  std::string url(std::string_view path_and_query) const;

  /// Waits `duration` inside a handler; returns false early when the server
  /// is shutting down, so a handler that simulates a stall never holds up
  /// the end of a test.
  bool pause(std::chrono::milliseconds duration);

 private:
  std::unique_ptr<httplib::Server> server_;
  std::thread thread_;
  std::uint16_t port_ = 0;
  std::mutex mutex_;
  std::condition_variable stopping_cv_;
  bool stopping_ = false;
};

/// A 127.0.0.1 port with nothing listening on it.
std::uint16_t closed_loopback_port();

/// A 127.0.0.1 port that takes connections (the system completes them) but
/// never reads from them nor answers: a peer that stalls after connecting.
/// Closed when destroyed.
class SilentListener {
 public:
  SilentListener();
  ~SilentListener();
  SilentListener(const SilentListener&) = delete;
  SilentListener& operator=(const SilentListener&) = delete;

  std::uint16_t port() const { return port_; }
  /// "http://127.0.0.1:<port>" followed by `path_and_query`.
  std::string url(std::string_view path_and_query) const;

 private:
  int fd_ = -1;
  std::uint16_t port_ = 0;
};

}  // namespace test_support
