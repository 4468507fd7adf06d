#pragma once
// The one-shot listener on 127.0.0.1 that receives the browser's redirect at
// the end of a sign-in. It is bound before the browser opens, so its port is
// reserved from the start, and serves exactly one connection.
#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/result.hpp"
#include "base/unique_fd.hpp"
#include "errors/google_calendar_error.hpp"

namespace integrations::google_calendar {

/// The request line is read up to this many bytes, its line feed included.
inline constexpr std::size_t k_max_callback_line_bytes = 16 * 1024;
/// All of the request line must arrive within this time of the connection.
inline constexpr std::chrono::seconds k_callback_read_limit{5};
/// How often the listener looks for the browser's connection.
inline constexpr std::chrono::milliseconds k_accept_poll{50};

/// The page every connection receives, whatever it asked for.
inline constexpr std::string_view k_callback_page =
    "<html><body>You can close this window and return to Lumenfold.</body></html>";

class LoopbackListener {
 public:
  /// A listener on 127.0.0.1 at a port the system picks; Other with the I/O
  /// error's text when binding or reading the port fails.
  static base::Result<LoopbackListener, errors::GoogleCalendarError> bind();

  std::uint16_t port() const { return port_; }
  /// "http://127.0.0.1:" and the port: no path, no trailing slash.
  std::string redirect_uri() const;
  int fd() const { return fd_.get(); }

 private:
  LoopbackListener(base::UniqueFd fd, std::uint16_t port) : fd_(std::move(fd)), port_(port) {}
  base::UniqueFd fd_;
  std::uint16_t port_ = 0;
};

/// Waits up to `wait` for one connection, answers it with the fixed page and
/// gives the authorization code of its request line: a state other than
/// `expected_state` is StateMismatch, error=access_denied ConsentDenied,
/// another error or no code Other, no connection in time RedirectTimeout.
/// The listener and the connection are closed when it returns. Blocks its
/// thread: run it on the blocking pool.
base::Result<std::string, errors::GoogleCalendarError> await_oauth_callback(LoopbackListener listener,
                                                                             std::string_view expected_state,
                                                                             std::chrono::milliseconds wait);

}  // namespace integrations::google_calendar
