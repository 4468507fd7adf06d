/*
 * Takes the browser's redirect on a local TCP port and turns its request line into an
 * authorization code or a typed error. bind opens the socket and learns the port that redirect_uri
 * reports. await_oauth_callback then owns the listener: it accepts one connection, reads the first
 * line, takes its second word as the target, sends the page and only then judges the parameters.
 * The accept wait and the read limit run one after the other, so the answer can come about `wait`
 * plus five seconds after the call.
 */
#include "integrations/google_calendar/loopback_callback.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <cerrno>
#include <system_error>
#include <thread>
#include <vector>

#include "base/utf8.hpp"
#include "integrations/google_calendar/oauth_codec.hpp"

namespace integrations::google_calendar {
namespace {

using errors::GoogleCalendarError;
using errors::GoogleCalendarErrorKind;
using Clock = std::chrono::steady_clock;

constexpr std::size_t k_read_chunk = 8192;
constexpr std::size_t k_max_error_chars = 64;

// On Linux EAGAIN gives "Resource temporarily unavailable (os error 11)", which is also how a read
// that runs out of time ends.
std::string io_text(int err) {
  return std::error_code(err, std::generic_category()).message() + " (os error " + std::to_string(err) + ")";
}

base::Failure<GoogleCalendarError> io_failure(int err) { return base::fail(GoogleCalendarError::other(io_text(err))); }

bool set_nonblocking(int fd, bool on) {
  // The current flags are read first because F_SETFL replaces the whole set.
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0) return false;
  return ::fcntl(fd, F_SETFL, on ? flags | O_NONBLOCK : flags & ~O_NONBLOCK) == 0;
}

bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000;
}

// The words of well-formed UTF-8 `line`, split at runs of white space.
std::vector<std::string_view> words_of(std::string_view line) {
  // The views point into `line`, which must outlive them. "GET /?code=a HTTP/1.1" with its line
  // end gives three words, as the carriage return and line feed count as space.
  std::vector<std::string_view> words;
  std::size_t start = std::string_view::npos;
  for (std::size_t at = 0; at < line.size();) {
    const auto c = base::decode_utf8(line, at);
    // A length of 0 still moves on by one byte, or the loop would never end.
    const std::size_t length = c.length == 0 ? 1 : c.length;
    if (is_unicode_space(c.value)) {
      if (start != std::string_view::npos) words.push_back(line.substr(start, at - start));
      start = std::string_view::npos;
    } else if (start == std::string_view::npos) {
      start = at;
    }
    at += length;
  }
  if (start != std::string_view::npos) words.push_back(line.substr(start));
  return words;
}

// The request line up to and including its first line feed, or all that came
// before the peer closed. The peer is untrusted: the whole line must come
// within one deadline and one size limit, so a line dripping in byte by byte
// cannot hold the thread.
base::Result<std::string, GoogleCalendarError> read_request_line(int fd) {
  const auto deadline = Clock::now() + k_callback_read_limit;
  std::string line;
  std::array<char, k_read_chunk> buffer{};
  for (;;) {
    // Rounded up: with 0.4 ms left, rounding down would give 0 and end the wait early.
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return io_failure(EAGAIN);
    pollfd ready{fd, POLLIN, 0};
    const int polled = ::poll(&ready, 1, static_cast<int>(left.count()));
    if (polled < 0 && errno == EINTR) continue;
    if (polled < 0) return io_failure(errno);
    if (polled == 0) return io_failure(EAGAIN);
    // Never 0, since a full line has already returned below; a recv without room would give 0 and
    // look like a closed peer. With 10000 bytes held, 6384 may still come.
    const std::size_t room = std::min(buffer.size(), k_max_callback_line_bytes - line.size());
    const ssize_t got = ::recv(fd, buffer.data(), room, 0);
    if (got < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (got < 0) return io_failure(errno);
    if (got == 0) return line;
    const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
    // Searched before the size check, so a line whose feed is byte 16384 still passes. Bytes after
    // the feed are dropped.
    if (const auto feed = chunk.find('\n'); feed != std::string_view::npos) {
      line.append(chunk.substr(0, feed + 1));
      return line;
    }
    line.append(chunk);
    if (line.size() >= k_max_callback_line_bytes)
      return base::fail(GoogleCalendarError::other("OAuth callback request line longer than " +
                                                   std::to_string(k_max_callback_line_bytes) + " bytes"));
  }
}

void write_page(int fd) {
  std::string answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: ";
  answer += std::to_string(k_callback_page.size());
  answer += "\r\nConnection: close\r\n\r\n";
  answer += k_callback_page;
  std::size_t sent = 0;
  while (sent < answer.size()) {
    // MSG_NOSIGNAL makes a closed peer an EPIPE error; without it SIGPIPE would by default end the
    // process. A short send continues from `sent`.
    const ssize_t n = ::send(fd, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // the browser went away: nothing to tell it
    sent += static_cast<std::size_t>(n);
  }
}

// Google's error code, kept to characters that cannot disguise a message.
std::string error_code_text(std::string_view value) {
  std::string kept;
  for (const char c : value) {
    // The cap counts kept characters, so dropped ones use none of it: "a b<c" gives "abc".
    if (kept.size() == k_max_error_chars) break;
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
      kept += c;
  }
  return kept;
}

base::Result<base::UniqueFd, GoogleCalendarError> accept_one(int listener, std::chrono::milliseconds wait) {
  // A blocking accept would not come back to look at the deadline.
  if (!set_nonblocking(listener, true)) return io_failure(errno);
  const auto deadline = Clock::now() + wait;
  for (;;) {
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd >= 0) return base::UniqueFd(fd);
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return io_failure(errno);
    // Checked after a failed accept, so even a `wait` of 0 tries once, and the last sleep can
    // overrun the deadline by about 50 ms.
    if (Clock::now() >= deadline) return base::fail(GoogleCalendarError{GoogleCalendarErrorKind::RedirectTimeout, {}});
    std::this_thread::sleep_for(k_accept_poll);
  }
}

}  // namespace

base::Result<LoopbackListener, GoogleCalendarError> LoopbackListener::bind() {
  base::UniqueFd fd(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!fd) return io_failure(errno);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 lets the kernel choose; getsockname below reads the choice back, in network byte order.
  address.sin_port = 0;
  if (::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) return io_failure(errno);
  if (::listen(fd.get(), 8) != 0) return io_failure(errno);
  socklen_t length = sizeof address;
  if (::getsockname(fd.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return io_failure(errno);
  return LoopbackListener(std::move(fd), ntohs(address.sin_port));
}

std::string LoopbackListener::redirect_uri() const { return "http://127.0.0.1:" + std::to_string(port_); }

base::Result<std::string, GoogleCalendarError> await_oauth_callback(LoopbackListener listener,
                                                                     std::string_view expected_state,
                                                                     std::chrono::milliseconds wait) {
  auto accepted = accept_one(listener.fd(), wait);
  if (!accepted) return base::fail(std::move(accepted).error());
  // The mode is reset because some systems pass the listener's non-blocking mode on to the
  // connection, and write_page would take EAGAIN for a lost browser.
  const base::UniqueFd connection = std::move(accepted).value();
  (void)set_nonblocking(connection.get(), false);

  auto line = read_request_line(connection.get());
  if (!line) return base::fail(std::move(line).error());
  if (!base::is_valid_utf8(line.value()))
    return base::fail(GoogleCalendarError::other("stream did not contain valid UTF-8"));
  const auto words = words_of(line.value());
  // A peer that closed without sending anything leaves an empty line and ends here.
  if (words.size() < 2) return base::fail(GoogleCalendarError::other("malformed OAuth callback request line"));
  const std::string_view target = words[1];
  const auto mark = target.find('?');
  const auto params = parse_query_params(mark == std::string_view::npos ? std::string_view() : target.substr(mark + 1));

  // Sent before the checks below, so a denied consent or a wrong state gets the page too.
  write_page(connection.get());

  // The state is judged first, so that a request from outside this sign-in can neither report a
  // denial nor supply a code. A missing state passes only when the expected one is empty.
  const auto state = params.find("state");
  if (state == params.end() ? !expected_state.empty() : state->second != expected_state)
    return base::fail(GoogleCalendarError{GoogleCalendarErrorKind::StateMismatch, {}});
  if (const auto error = params.find("error"); error != params.end()) {
    if (error->second == "access_denied") return base::fail(GoogleCalendarError{GoogleCalendarErrorKind::ConsentDenied, {}});
    return base::fail(GoogleCalendarError::other("Google returned OAuth error: " + error_code_text(error->second)));
  }
  if (const auto code = params.find("code"); code != params.end()) return code->second;
  return base::fail(GoogleCalendarError::other("OAuth callback missing code parameter"));
}

}  // namespace integrations::google_calendar
